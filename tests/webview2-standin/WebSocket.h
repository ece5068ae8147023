#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A WebSocket client (RFC 6455) over Winsock, for DevTools on the same machine only: it connects
// to 127.0.0.1 and to nothing else. Text messages go out as one masked frame each, written with
// one send() (with TCP_NODELAY: a frame split over two segments waits for the peer's delayed ACK,
// some 40 ms a round trip); messages of any length come in, fragmented or not.
namespace Tarnwick::WebView2Standin {

// What a ws:// address names. `host` is as written ("127.0.0.1" or "localhost"), for the Host
// header; the connection always goes to 127.0.0.1.
struct WebSocketAddress {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};

// Reads `url`; nothing, and `problem` said, when it is not a ws:// address of 127.0.0.1 (a name
// could resolve to ::1 or to another machine, and wss:// is not needed on the loopback).
std::optional<WebSocketAddress> ParseWebSocketUrl(const std::string& url, std::string& problem);

// The Sec-WebSocket-Accept a server must answer to `key`: base64(SHA-1(key + the RFC's GUID)).
std::string WebSocketAccept(const std::string& key);

class WebSocket {
public:
    // Connects and completes the opening handshake (bounded by `handshakeTimeoutMs`); nothing,
    // and `problem` said, when either fails.
    static std::unique_ptr<WebSocket> Connect(const std::string& url, std::string& problem,
                                              unsigned handshakeTimeoutMs = 10000);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Sends `text` as one text frame; false when the connection is gone. Any thread.
    bool SendText(const std::string& text);
    // Waits for the next whole text or binary message, answering pings and a close on the way;
    // nothing when the connection closed, failed or broke the protocol (see Problem()). One
    // thread at a time.
    std::optional<std::string> Receive();
    // Starts a close handshake (best effort) and shuts the socket down both ways, so that a
    // Receive waiting on another thread returns. Any thread; the socket is released by the
    // destructor.
    void Shutdown();
    // Why Receive returned nothing ("" for a clean close by the server).
    std::string Problem() const;

private:
    // Winsock's SOCKET (a UINT_PTR), kept out of this header so that includers need not order
    // winsock2.h before windows.h.
    class Socket;

    explicit WebSocket(std::unique_ptr<Socket> connected);
    bool Handshake(const WebSocketAddress& address, std::string& problem);
    bool SendFrame(std::uint8_t opcode, const char* payload, std::size_t length);
    std::optional<std::string> ReceiveMessage();
    bool ReadExactly(char* destination, std::size_t length);
    void Fail(const std::string& why);

    std::unique_ptr<Socket> socket;
    std::mutex sendMutex;
    bool closeSent = false; // guarded by sendMutex
    // Bytes read past what has been taken (the handshake's answer may carry the first frame).
    std::vector<char> buffered;
    std::size_t bufferedStart = 0;
    bool ended = false; // Receive saw the end; it stays ended
    mutable std::mutex problemMutex;
    std::string problem;
};

} // namespace Tarnwick::WebView2Standin
