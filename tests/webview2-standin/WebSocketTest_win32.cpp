// The WebSocket client against a scripted peer on 127.0.0.1: the frames DevTools never sends
// (fragments, pings, masked or reserved-bit frames, a close) and the handshakes it never gets
// wrong. Chromium itself is the peer in CdpTransportTest_win32.cpp.
#include "WebSocket.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick::WebView2Standin {
namespace {

using namespace std::chrono_literals;

// Owns one Winsock socket and closes it exactly once. Moving leaves the source holding
// INVALID_SOCKET, and move assignment is deleted, so a held handle is never overwritten unclosed.
class OwnedSocket {
public:
    explicit OwnedSocket(SOCKET s = INVALID_SOCKET) : handle(s) {}
    ~OwnedSocket() {
        if (handle != INVALID_SOCKET)
            closesocket(handle);
    }
    OwnedSocket(OwnedSocket&& other) noexcept : handle(other.handle) {
        other.handle = INVALID_SOCKET;
    }
    OwnedSocket& operator=(OwnedSocket&&) = delete;
    SOCKET Get() const { return handle; }

private:
    SOCKET handle;
};

// What the peer wrote back about the client's frames: each frame's first byte and unmasked
// payload, and the masking keys, or why it could not read one.
struct ClientFrame {
    // FIN, the three reserved bits and the opcode, as the client wrote them.
    std::uint8_t firstByte = 0;
    // Already unmasked: the XOR with `mask` has been undone.
    std::string payload;
    // The four key bytes that follow the length, kept so a test can compare keys between frames.
    std::array<unsigned char, 4> mask{};
};

// One accepted connection, driven by a test's script on the peer's thread. No gtest assertions
// there (this build's gtest is not thread-safe): the script records, the test checks.
class PeerConnection {
public:
    // Takes over the accepted socket; it closes when this connection object is destroyed.
    explicit PeerConnection(OwnedSocket accepted) : socket(std::move(accepted)) {}

    // The client's request, up to its empty line; its Sec-WebSocket-Key is kept.
    std::string ReadRequest() {
        std::string request;
        char c;
        // One byte per recv, so nothing past the request's empty line is taken from the socket. It
        // also stops, with what it has, when recv returns 0 or fails.
        while (request.find("\r\n\r\n") == std::string::npos && recv(socket.Get(), &c, 1, 0) == 1)
            request += c;
        const std::string name = "Sec-WebSocket-Key: ";
        const auto at = request.find(name);
        if (at != std::string::npos)
            key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
        return request;
    }
    void Accept(const std::string& accept) {
        // Sends whatever accept value it is given, so a script can answer with a wrong one.
        Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: " +
              accept + "\r\n\r\n");
    }
    // Uses the key kept by ReadRequest, so ReadRequest must run first.
    void AcceptProperly() { Accept(WebSocketAccept(key)); }

    void Write(const std::string& bytes) {
        // One send per call, its result unchecked: a failed write shows only in what the client
        // then receives.
        send(socket.Get(), bytes.data(), static_cast<int>(bytes.size()), 0);
    }

    // A server's frame (unmasked); `firstByte` is FIN, RSV and opcode.
    static std::string Frame(std::uint8_t firstByte, const std::string& payload) {
        std::string frame(1, static_cast<char>(firstByte));
        const std::size_t length = payload.size();
        // Shortest length form. 300 bytes gives 126 then 0x01 0x2C; 70000 gives 127 then eight
        // bytes, high byte first.
        if (length < 126) {
            frame += static_cast<char>(length);
        } else if (length <= 0xFFFF) {
            frame += static_cast<char>(126);
            frame += static_cast<char>(length >> 8);
            frame += static_cast<char>(length & 0xFF);
        } else {
            frame += static_cast<char>(127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xFF);
        }
        return frame + payload;
    }

    // Reads one client frame. Nothing is returned when the connection ends mid-frame or the frame
    // is unmasked, and both cases are recorded in `problems`. A length not in its shortest form is
    // only recorded, and the frame is still returned.
    std::optional<ClientFrame> ReadClientFrame() {
        unsigned char header[2];
        if (!ReadExactly(header, 2))
            return std::nullopt;
        ClientFrame frame;
        frame.firstByte = header[0];
        if ((header[1] & 0x80) == 0) {
            problems += "an unmasked client frame; ";
            return std::nullopt;
        }
        // The low seven bits: the length itself, or 126 or 127 for a 2- or 8-byte extension.
        std::uint64_t length = header[1] & 0x7F;
        const std::size_t extended = length == 126 ? 2 : length == 127 ? 8 : 0;
        unsigned char lengthBytes[8];
        // ReadExactly with a length of 0 returns true at once, so a one-byte length skips this
        // read.
        if (!ReadExactly(lengthBytes, extended))
            return std::nullopt;
        if (extended) {
            length = 0;
            for (std::size_t i = 0; i < extended; ++i)
                length = (length << 8) | lengthBytes[i];
            // The shortest form, as the RFC requires.
            if ((extended == 2 && length < 126) || (extended == 8 && length <= 0xFFFF))
                problems += "a length not in its shortest form; ";
        }
        if (!ReadExactly(frame.mask.data(), 4))
            return std::nullopt;
        frame.payload.resize(static_cast<std::size_t>(length));
        if (!ReadExactly(reinterpret_cast<unsigned char*>(frame.payload.data()),
                         frame.payload.size()))
            return std::nullopt;
        // Byte i is XORed with key byte i % 4; byte 5, for instance, with key byte 1.
        for (std::size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ frame.mask[i % 4]);
        return frame;
    }

    // Waits until the client closes its side (recv returns 0), bounded.
    bool ClientHungUp(DWORD timeoutMs) {
        // SO_RCVTIMEO takes a DWORD of milliseconds here. Only recv returning 0 (an orderly close)
        // gives true. A timeout (SOCKET_ERROR) or a byte from the client gives false.
        setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs);
        char c;
        return recv(socket.Get(), &c, 1, 0) == 0;
    }

    // Set by ReadRequest; used by AcceptProperly and by scripts that build their own answer.
    std::string key;
    // Written only on the peer's thread; the test reads it after Join.
    std::string problems;

private:
    // Loops because recv may return fewer bytes than asked. A return of 0 or SOCKET_ERROR ends the
    // read as a failure.
    bool ReadExactly(unsigned char* destination, std::size_t length) {
        while (length > 0) {
            const int got = recv(socket.Get(), reinterpret_cast<char*>(destination),
                                 static_cast<int>(length), 0);
            if (got <= 0) {
                problems += "the connection ended inside a frame; ";
                return false;
            }
            destination += got;
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

    OwnedSocket socket;
};

// Listens on 127.0.0.1 (a port of the system's choosing) and runs `script` with the one
// connection it accepts, on a thread of its own, joined by the destructor.
class ScriptedPeer {
public:
    // Each peer calls WSAStartup and its destructor balances it with WSACleanup. Port 0 in
    // `address` lets the system pick one, and getsockname reads it back.
    explicit ScriptedPeer(std::function<void(PeerConnection&)> script) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener = std::make_unique<OwnedSocket>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // If any step fails, `port` stays 0 and no thread starts, so there is nothing to join.
        if (bind(listener->Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener->Get(), 1) != 0 ||
            getsockname(listener->Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        // The thread uses `this` and `listener`. Copying is deleted and the destructor joins
        // before members are destroyed. accept blocks until one client connects; only that
        // connection is served.
        thread = std::thread([this, script = std::move(script)] {
            OwnedSocket accepted(accept(listener->Get(), nullptr, nullptr));
            if (accepted.Get() == INVALID_SOCKET)
                return;
            PeerConnection connection(std::move(accepted));
            script(connection);
        });
    }
    // Joins before WSACleanup, so the script's sockets are never used after Winsock is cleaned up.
    ~ScriptedPeer() {
        if (thread.joinable())
            thread.join();
        WSACleanup();
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The path the handshake test expects in the request line.
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/scripted"; }
    // Waits for the script to finish.
    void Join() {
        // After this the test may read what the script wrote without a race; the destructor's join
        // then does nothing.
        if (thread.joinable())
            thread.join();
    }

private:
    std::unique_ptr<OwnedSocket> listener;
    std::uint16_t port = 0;
    std::thread thread;
};

// First-byte values for Frame, combined with |: the FIN bit and the opcodes.
constexpr std::uint8_t fin = 0x80;
constexpr std::uint8_t continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9,
                       pong = 0xA;

TEST(WebSocketHandshake, AcceptAnswersTheKeyAsTheRfcExampleDoes) {
    // RFC 6455, section 1.3.
    EXPECT_EQ(WebSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, AddressesOfTheLoopbackAreRead) {
    struct Case {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* path;
    };
    // Scheme and host match regardless of case, while the host is kept as written. A missing port
    // gives 80. A query with no path gets "/" before it, and 65535 is the highest port.
    const Case cases[] = {
        {"ws://127.0.0.1:9222/devtools/browser/0f3e", "127.0.0.1", 9222, "/devtools/browser/0f3e"},
        {"WS://LocalHost:1/x?y=1", "LocalHost", 1, "/x?y=1"},
        {"ws://127.0.0.1", "127.0.0.1", 80, "/"},
        {"ws://localhost:65535?q", "localhost", 65535, "/?q"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto address = ParseWebSocketUrl(c.url, problem);
        ASSERT_TRUE(address) << c.url << ": " << problem;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->path, c.path) << c.url;
    }
}

TEST(WebSocketHandshake, TheRequestIsAnUpgradeWithAFreshKeyAndAWrongAnswerIsRefused) {
    std::vector<std::string> requests;
    std::vector<std::string> keys;
    // A peer that answers with the accept of another key, one that answers with no 101, one
    // that offers an extension nobody asked for, and one that never answers.
    const std::vector<std::pair<std::function<void(PeerConnection&)>, std::string>> peers = {
        {[&](PeerConnection& peer) {
             requests.push_back(peer.ReadRequest());
             keys.push_back(peer.key);
             peer.Accept(WebSocketAccept("AAAAAAAAAAAAAAAAAAAAAA=="));
         },
         "Sec-WebSocket-Accept"},
        {[&](PeerConnection& peer) {
             requests.push_back(peer.ReadRequest());
             keys.push_back(peer.key);
             peer.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
         },
         "did not switch to WebSocket: HTTP/1.1 404 Not Found"},
        {[&](PeerConnection& peer) {
             peer.ReadRequest();
             peer.Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                        "Upgrade\r\nSec-WebSocket-Accept: " +
                        WebSocketAccept(peer.key) +
                        "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n");
         },
         "extensions that were not offered"},
        {[&](PeerConnection& peer) {
             peer.ReadRequest();
             peer.ClientHungUp(5000);
         },
         "no answer to the WebSocket handshake in time"},
    };
    // Each ScriptedPeer's destructor joins at the end of its iteration, so the scripts run one
    // after another. Only the first two record a request and key.
    for (const auto& [script, problemMentions] : peers) {
        ScriptedPeer peer(script);
        std::string problem;
        const auto started = std::chrono::steady_clock::now();
        // A 500 ms handshake limit. The 3 s bound shows that this limit, not the fourth peer's 5 s
        // wait, ends the silent case.
        EXPECT_FALSE(WebSocket::Connect(peer.Url(), problem, 500)) << problemMentions;
        EXPECT_NE(problem.find(problemMentions), std::string::npos) << problem;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << problemMentions;
    }

    ASSERT_EQ(requests.size(), 2u);
    const std::string& request = requests[0];
    EXPECT_EQ(request.rfind("GET /scripted HTTP/1.1\r\n", 0), 0u) << request;
    for (const char* header : {"\r\nUpgrade: websocket\r\n", "\r\nConnection: Upgrade\r\n",
                               "\r\nSec-WebSocket-Version: 13\r\n", "\r\nHost: 127.0.0.1:"})
        EXPECT_NE(request.find(header), std::string::npos) << header << " in\n" << request;
    // DevTools refuses a WebSocket whose Origin it was not told of.
    EXPECT_EQ(request.find("Origin:"), std::string::npos) << request;
    // 16 random bytes, base64: 24 characters, different each time.
    EXPECT_EQ(keys[0].size(), 24u);
    // Keys of two separate connections.
    EXPECT_NE(keys[0], keys[1]);
}

TEST(WebSocketFrames, FragmentsAndPingsBetweenThemMakeWholeMessagesUntilTheClose) {
    const std::string medium(300, 'm'); // a 16-bit length
    std::string large(70000, '\0');     // a 64-bit length, read straight into the message
    // The values repeat every 251 bytes, a period no power-of-two buffer size divides, so a chunk
    // placed at a wrong offset changes the content.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 % 251);
    std::vector<ClientFrame> answers;
    std::string peerProblems;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.ReadRequest();
        // The answer and the first frames in one write: what follows the header is a frame.
        connection.Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         "Connection: upgrade\r\nSec-WebSocket-Accept: " +
                         WebSocketAccept(connection.key) + "\r\n\r\n" +
                         PeerConnection::Frame(text, "Hel"));
        // A ping between fragments must be answered without disturbing the message being built.
        connection.Write(PeerConnection::Frame(fin | ping, "are you there"));
        connection.Write(PeerConnection::Frame(continuation, "lo, "));
        // An unasked pong is ignored: "lo, " and "world" still join "Hel" into "Hello, world".
        connection.Write(PeerConnection::Frame(fin | pong, "unasked"));
        connection.Write(PeerConnection::Frame(fin | continuation, "world"));
        // Three frames in one write: a single recv may hold several whole frames, and the last is
        // an empty message.
        connection.Write(PeerConnection::Frame(fin | text, medium) +
                         PeerConnection::Frame(fin | binary, large) +
                         PeerConnection::Frame(fin | text, ""));
        // A close carrying a status and the reason "bye".
        connection.Write(PeerConnection::Frame(fin | close, std::string("\x03\xE8", 2) + "bye"));
        while (auto frame = connection.ReadClientFrame())
            answers.push_back(*frame);
        peerProblems = connection.problems;
    });
    std::string problem;
    auto client = WebSocket::Connect(peer.Url(), problem);
    ASSERT_TRUE(client) << problem;
    EXPECT_EQ(client->Receive(), std::optional<std::string>("Hello, world"));
    EXPECT_EQ(client->Receive(), std::optional<std::string>(medium));
    EXPECT_EQ(client->Receive(), std::optional<std::string>(large));
    EXPECT_EQ(client->Receive(), std::optional<std::string>(""));
    EXPECT_EQ(client->Receive(), std::nullopt);
    EXPECT_EQ(client->Problem(), "") << "a normal close is no problem";
    EXPECT_EQ(client->Receive(), std::nullopt) << "the end stays";
    // Releasing the client closes its socket. The peer's ReadClientFrame then reports the end and
    // its loop stops.
    client.reset(); // the peer reads to the end
    peer.Join();

    // The ping answered with its payload, the close echoed with its status, both masked.
    ASSERT_EQ(answers.size(), 2u) << peerProblems;
    EXPECT_EQ(answers[0].firstByte, fin | pong);
    EXPECT_EQ(answers[0].payload, "are you there");
    EXPECT_EQ(answers[1].firstByte, fin | close);
    // Only the status is echoed; the reason is not.
    EXPECT_EQ(answers[1].payload, std::string("\x03\xE8", 2));
}

TEST(WebSocketFrames, SentMessagesAreOneMaskedFrameInTheShortestLength) {
    // Edges of each length form: 125 is the last one-byte length, 126 and 127 are the first 16-bit
    // lengths, 65535 is the last 16-bit length, 65536 is the first 64-bit length, and 3 MiB is a
    // large one.
    const std::vector<std::size_t> lengths = {0, 1, 125, 126, 127, 65535, 65536, 3 * 1024 * 1024};
    std::vector<ClientFrame> frames;
    std::string peerProblems;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.ReadRequest();
        connection.AcceptProperly();
        // Reads exactly one frame per sent message, then the script ends.
        for (std::size_t i = 0; i < lengths.size(); ++i)
            if (auto frame = connection.ReadClientFrame())
                frames.push_back(*frame);
        peerProblems = connection.problems;
    });
    std::string problem;
    auto client = WebSocket::Connect(peer.Url(), problem);
    ASSERT_TRUE(client) << problem;
    std::vector<std::string> sent;
    for (const std::size_t length : lengths) {
        std::string message(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            message[i] = static_cast<char>('a' + (i * 31 + length) % 26);
        EXPECT_TRUE(client->SendText(message)) << length;
        sent.push_back(std::move(message));
    }
    peer.Join();
    EXPECT_EQ(peerProblems, "");
    ASSERT_EQ(frames.size(), lengths.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].firstByte, fin | text) << lengths[i];
        // Compared with == so a mismatch reports only the length, not megabytes of text.
        EXPECT_TRUE(frames[i].payload == sent[i]) << "frame of " << lengths[i] << " bytes";
    }
    // A fresh masking key each frame (a fixed one lets a page steer the bytes on the wire).
    EXPECT_NE(frames[0].mask, frames[1].mask);
    EXPECT_NE(frames[1].mask, frames[2].mask);
}

TEST(WebSocketFrames, ProtocolBreachesEndTheConnectionWithTheirProblem) {
    struct Breach {
        std::string frames;
        const char* problemMentions;
    };
    // Frames built by hand where Frame cannot make them. The first has the mask bit set in its
    // second byte. The 64-bit one declares a huge length with no payload. The last sends one whole
    // message and then a frame that announces five bytes but carries three.
    const Breach breaches[] = {
        {std::string("\x81\x82\x01\x02\x03\x04xy", 8), "a masked frame"},
        {PeerConnection::Frame(fin | 0x40 | text, "compressed?"), "reserved bits"},
        {PeerConnection::Frame(fin | continuation, "orphan"), "continuation frame outside"},
        {PeerConnection::Frame(text, "a") + PeerConnection::Frame(fin | text, "b"),
         "a new message began"},
        {PeerConnection::Frame(ping, "split ping"), "fragmented or long control frame"},
        {PeerConnection::Frame(fin | 0x3, "x"), "an unknown frame 3"},
        {PeerConnection::Frame(fin | 0xB, ""), "an unknown control frame 11"},
        {std::string("\x82\x7F\x00\x00\x01\x00\x00\x00\x00\x00", 10), "a message longer than"},
        {PeerConnection::Frame(fin | close, std::string("\x03\xF3", 2) + "going wrong"),
         "closed by the server with status 1011: going wrong"},
        {PeerConnection::Frame(fin | text, "complete") + std::string("\x81\x05hel", 5),
         "ended without a WebSocket close"},
    };
    for (const Breach& breach : breaches) {
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.ReadRequest();
            connection.AcceptProperly();
            // Each breach gets its own peer. The client and peer go at the end of each iteration,
            // client first.
            connection.Write(breach.frames);
            // Hangs up on its side only once the client let go (or after a while).
            connection.ClientHungUp(2000);
        });
        std::string problem;
        auto client = WebSocket::Connect(peer.Url(), problem);
        ASSERT_TRUE(client) << problem;
        std::optional<std::string> message;
        // Only the whole "complete" message may come through before the breach ends the stream.
        while ((message = client->Receive()))
            EXPECT_EQ(*message, "complete") << breach.problemMentions;
        EXPECT_NE(client->Problem().find(breach.problemMentions), std::string::npos)
            << client->Problem();
        // The close this sends lets the peer's wait return at once.
        client->Shutdown();
    }
}

TEST(WebSocketFrames, ShutdownEndsAReceiveWaitingOnAnotherThread) {
    std::optional<ClientFrame> goodbye;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.ReadRequest();
        connection.AcceptProperly();
        goodbye = connection.ReadClientFrame();
    });
    std::string problem;
    auto client = WebSocket::Connect(peer.Url(), problem);
    ASSERT_TRUE(client) << problem;
    // Starts as a value so that nullopt afterward proves Receive returned.
    std::optional<std::string> received = "not yet";
    std::atomic<bool> returned = false;
    std::thread reader([&] {
        received = client->Receive();
        returned = true;
    });
    // 200 ms with nothing sent: Receive must still be waiting.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(returned) << "Receive returned with nothing sent";
    const auto started = std::chrono::steady_clock::now();
    // Called from the test thread while the reader blocks in Receive.
    client->Shutdown();
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(received, std::nullopt);
    // Shutdown ends sending too.
    EXPECT_FALSE(client->SendText("after the end"));
    peer.Join();
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->firstByte, fin | close);
    // Shutdown's close frame carries just a two-byte status, no reason.
    EXPECT_EQ(goodbye->payload, std::string("\x03\xE8", 2));
}

} // namespace
} // namespace Tarnwick::WebView2Standin
