#include "WebSocket.h"

// winsock2.h before windows.h, bcrypt.h after it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>

namespace Tarnwick::WebView2Standin {
namespace {

// The largest message taken in: far above a full-page screenshot, far below what a corrupt
// length field would ask for.
constexpr std::uint64_t maximumMessageLength = 1ULL << 30;
// recv() straight into the message for long payloads; through the buffer for headers.
constexpr std::size_t receiveBufferLength = 64 * 1024;
// Caps one direct recv() so the count fits the int that recv() takes.
constexpr int largestSingleReceive = 16 * 1024 * 1024;

// Frame opcodes. Values from closeFrame up are control frames, and ReceiveMessage relies on that
// ordering.
enum Opcode : std::uint8_t {
    continuationFrame = 0x0,
    textFrame = 0x1,
    binaryFrame = 0x2,
    closeFrame = 0x8,
    pingFrame = 0x9,
    pongFrame = 0xA,
};

std::string Lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs at both ends; all-blank text gives an empty string.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Builds "what: Winsock error N" and adds the system's text for N when FormatMessageA has one.
// Trailing line breaks, spaces and dots are cut from that text.
std::string WinsockProblem(const char* what, int code) {
    std::string text = std::string(what) + ": Winsock error " + std::to_string(code);
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&message), 0, nullptr);
    if (message) {
        std::string described(message, length);
        LocalFree(message);
        described = Trimmed(described.substr(0, described.find_last_not_of("\r\n .") + 1));
        if (!described.empty())
            text += " (" + described + ")";
    }
    return text;
}

// Winsock once per process, on first use: never from DllMain, where the loader lock is held.
// Never cleaned up: WSACleanup at process end would again run under the loader lock.
bool WinsockStarted(std::string& problem) {
    // The lambda runs once, on the first call from any thread, and its result (zero on success) is
    // kept. So a failed start is reported again on every later call rather than retried.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        problem = WinsockProblem("WSAStartup failed", started);
    return started == 0;
}

// Uses the system's preferred generator. The count is narrowed to ULONG; the callers here ask for
// 16 or 4 bytes.
bool RandomBytes(unsigned char* bytes, std::size_t count) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Base64 with '=' padding over raw bytes. The 16-byte handshake key gives 24 characters ending in
// "==".
std::string Base64(const unsigned char* bytes, std::size_t count) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < count; i += 3) {
        const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                    (i + 1 < count ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < count ? std::uint32_t{bytes[i + 2]} : 0);
        out += alphabet[(chunk >> 18) & 0x3F];
        out += alphabet[(chunk >> 12) & 0x3F];
        out += i + 1 < count ? alphabet[(chunk >> 6) & 0x3F] : '=';
        out += i + 2 < count ? alphabet[chunk & 0x3F] : '=';
    }
    return out;
}

// Owns a bcrypt algorithm provider for one scope. Get returns null when opening failed, which
// callers must check.
class HashAlgorithm {
public:
    explicit HashAlgorithm(const wchar_t* name) {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0)))
            handle = nullptr;
    }
    ~HashAlgorithm() {
        if (handle)
            BCryptCloseAlgorithmProvider(handle, 0);
    }
    HashAlgorithm(const HashAlgorithm&) = delete;
    HashAlgorithm& operator=(const HashAlgorithm&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return handle; }

private:
    BCRYPT_ALG_HANDLE handle = nullptr;
};

} // namespace

// Owns the socket handle and closes it on destruction, so every early return in Connect releases
// it.
class WebSocket::Socket {
public:
    explicit Socket(SOCKET s) : handle(s) {}
    ~Socket() { closesocket(handle); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return handle; }

private:
    SOCKET handle;
};

std::optional<WebSocketAddress> ParseWebSocketUrl(const std::string& url, std::string& problem) {
    const std::string scheme = "ws://";
    if (Lowercase(url.substr(0, scheme.size())) != scheme) {
        problem = "not a ws:// address: " + url;
        return std::nullopt;
    }
    const std::string rest = url.substr(scheme.size());
    const auto authorityEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, authorityEnd);
    std::string target = authorityEnd == std::string::npos ? "/" : rest.substr(authorityEnd);
    if (target[0] == '?')
        target = "/" + target;

    WebSocketAddress address;
    address.host = authority;
    const auto colon = authority.rfind(':');
    // The last ':' starts the port unless the authority contains ']'. A bracketed IPv6 literal is
    // therefore kept whole as the host, and the host check below then refuses it.
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        address.host = authority.substr(0, colon);
        const std::string digits = authority.substr(colon + 1);
        unsigned long port = 0;
        // Allowing at most five digits keeps stoul from throwing. Port 0 and values above 65535
        // are refused.
        const bool numeric = !digits.empty() && digits.size() <= 5 &&
                             std::all_of(digits.begin(), digits.end(), [](char c) {
                                 return std::isdigit(static_cast<unsigned char>(c)) != 0;
                             });
        if (numeric)
            port = std::stoul(digits);
        if (!numeric || port == 0 || port > 65535) {
            problem = "not a port number in " + url;
            return std::nullopt;
        }
        address.port = static_cast<std::uint16_t>(port);
    }
    // localhost is only compared, never looked up; Connect always dials INADDR_LOOPBACK.
    const std::string host = Lowercase(address.host);
    if (host != "127.0.0.1" && host != "localhost") {
        problem = "only 127.0.0.1 (or localhost, taken as 127.0.0.1) is connected to, not '" +
                  address.host + "' in " + url;
        return std::nullopt;
    }
    // The target goes into the request line as it is: nothing that could end it or the line.
    for (const char c : target) {
        // Refuses every byte up to and including space, plus DEL and '#'. Bytes above 0x7F pass.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '#') {
            problem = "a WebSocket address's path must have no spaces, control characters or "
                      "fragment: " +
                      url;
            return std::nullopt;
        }
    }
    address.path = target;
    return address;
}

std::string WebSocketAccept(const std::string& key) {
    // Computes the expected Sec-WebSocket-Accept: base64 of the SHA-1 of the key followed by the
    // fixed GUID the WebSocket protocol defines. An empty result means bcrypt failed, which
    // Handshake checks.
    const std::string input = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    HashAlgorithm sha1(BCRYPT_SHA1_ALGORITHM);
    std::array<unsigned char, 20> digest{};
    if (!sha1.Get() ||
        !BCRYPT_SUCCESS(BCryptHash(
            sha1.Get(), nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(input.data())),
            static_cast<ULONG>(input.size()), digest.data(), static_cast<ULONG>(digest.size()))))
        return "";
    return Base64(digest.data(), digest.size());
}

WebSocket::WebSocket(std::unique_ptr<Socket> connected) : socket(std::move(connected)) {}

WebSocket::~WebSocket() = default;

std::unique_ptr<WebSocket> WebSocket::Connect(const std::string& url, std::string& problem,
                                              unsigned handshakeTimeoutMs) {
    const auto address = ParseWebSocketUrl(url, problem);
    if (!address || !WinsockStarted(problem))
        return nullptr;
    // IPv4 only, matching the loopback address dialled below.
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        problem = WinsockProblem("socket() failed", WSAGetLastError());
        return nullptr;
    }
    auto connected = std::make_unique<Socket>(s);
    // TCP_NODELAY sends small CDP commands at once instead of holding them for coalescing. A
    // failure to set it is ignored.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(address->port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        problem =
            WinsockProblem(("cannot connect to 127.0.0.1:" + std::to_string(address->port)).c_str(),
                           WSAGetLastError());
        return nullptr;
    }
    // A bounded handshake (a port that accepts and says nothing must not hang the caller), then
    // no timeout: DevTools may be silent for as long as it likes.
    const DWORD timeout = handshakeTimeoutMs;
    // On Windows, SO_RCVTIMEO is a DWORD of milliseconds and 0 means wait forever. So a
    // handshakeTimeoutMs of 0 leaves the handshake unbounded.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::unique_ptr<WebSocket> webSocket(new WebSocket(std::move(connected)));
    // On a failed handshake the WebSocket, and with it the socket, is destroyed on return.
    if (!webSocket->Handshake(*address, problem))
        return nullptr;
    const DWORD noTimeout = 0;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&noTimeout),
               sizeof noTimeout);
    return webSocket;
}

bool WebSocket::Handshake(const WebSocketAddress& address, std::string& handshakeProblem) {
    std::array<unsigned char, 16> nonce{};
    if (!RandomBytes(nonce.data(), nonce.size())) {
        handshakeProblem = "no random bytes for the WebSocket key (BCryptGenRandom failed)";
        return false;
    }
    // A fresh random 16-byte key for each connection, base64-encoded as the handshake requires.
    const std::string key = Base64(nonce.data(), nonce.size());
    const std::string expectedAccept = WebSocketAccept(key);
    if (expectedAccept.empty()) {
        handshakeProblem = "no SHA-1 for the WebSocket handshake (bcrypt failed)";
        return false;
    }
    // No Origin header: DevTools refuses WebSocket clients that send one it was not told of.
    const std::string request = "GET " + address.path +
                                " HTTP/1.1\r\n"
                                "Host: " +
                                address.host + ":" + std::to_string(address.port) +
                                "\r\n"
                                "Upgrade: websocket\r\n"
                                "Connection: Upgrade\r\n"
                                "Sec-WebSocket-Key: " +
                                key +
                                "\r\n"
                                "Sec-WebSocket-Version: 13\r\n"
                                "\r\n";
    // The request goes out in one send(); a count short of the full request is treated as failure.
    if (::send(socket->Get(), request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
        handshakeProblem = WinsockProblem("cannot send the WebSocket handshake", WSAGetLastError());
        return false;
    }

    std::string answer;
    // Caps the header block at 16 KiB, so a server that never sends the blank line cannot grow
    // answer without limit. The cap is checked only while no end has been found.
    constexpr std::size_t largestAnswer = 16 * 1024;
    std::size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos) {
        char chunk[4096];
        const int got = ::recv(socket->Get(), chunk, sizeof chunk, 0);
        if (got <= 0) {
            const int error = WSAGetLastError();
            handshakeProblem =
                got == 0 ? "the server closed the connection during the WebSocket handshake"
                : error == WSAETIMEDOUT
                    ? "no answer to the WebSocket handshake in time"
                    : WinsockProblem("the WebSocket handshake's answer failed", error);
            return false;
        }
        answer.append(chunk, static_cast<std::size_t>(got));
        headerEnd = answer.find("\r\n\r\n");
        if (headerEnd == std::string::npos && answer.size() > largestAnswer) {
            handshakeProblem = "the WebSocket handshake's answer has no end";
            return false;
        }
    }
    // The first frame may have come along with the answer.
    buffered.assign(answer.begin() + static_cast<std::ptrdiff_t>(headerEnd + 4), answer.end());
    // Bytes after the blank line begin the frame stream, so they are kept in buffered for
    // ReadExactly. answer is then cut to the header block without the final CRLFCRLF.
    answer.resize(headerEnd);

    const std::string statusLine = answer.substr(0, answer.find("\r\n"));
    // The status line must begin with exactly "HTTP/1.1 101".
    if (statusLine.rfind("HTTP/1.1 101", 0) != 0) {
        handshakeProblem = "the server did not switch to WebSocket: " + statusLine;
        return false;
    }
    std::string upgrade, connection, accept, extensions;
    // Header lines start after the status line and its CRLF. Names are compared case-insensitively
    // and values are trimmed. A repeated header keeps its last value, and lines without a colon
    // are ignored.
    std::size_t lineStart = statusLine.size() + 2;
    while (lineStart < answer.size()) {
        auto lineEnd = answer.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = answer.size();
        const std::string line = answer.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Lowercase(Trimmed(line.substr(0, colon)));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "upgrade")
            upgrade = Lowercase(value);
        else if (name == "connection")
            connection = Lowercase(value);
        else if (name == "sec-websocket-accept")
            accept = value;
        else if (name == "sec-websocket-extensions")
            extensions = value;
    }
    // Connection may list several tokens, so it is searched for "upgrade" rather than compared
    // whole.
    if (upgrade != "websocket" || connection.find("upgrade") == std::string::npos) {
        handshakeProblem = "the server's answer is no WebSocket upgrade (Upgrade: " + upgrade +
                           ", Connection: " + connection + ")";
        return false;
    }
    if (accept != expectedAccept) {
        handshakeProblem = "the server's Sec-WebSocket-Accept '" + accept +
                           "' does not answer the key (expected '" + expectedAccept + "')";
        return false;
    }
    // The request offered no extensions, and an agreed one would change the frame format this
    // client reads.
    if (!extensions.empty()) {
        handshakeProblem = "the server chose extensions that were not offered: " + extensions;
        return false;
    }
    return true;
}

bool WebSocket::SendText(const std::string& text) {
    return SendFrame(textFrame, text.data(), text.size());
}

// Builds one frame: FIN set, the opcode, the mask bit, then a 7-bit, 16-bit or 64-bit big-endian
// length, a fresh 4-byte mask, and the payload XORed with the mask. Example: a 200-byte text frame
// starts 0x81, 0xFE, 0x00, 0xC8.
bool WebSocket::SendFrame(std::uint8_t opcode, const char* payload, std::size_t length) {
    std::array<unsigned char, 4> mask{};
    // Client frames must be masked with unpredictable keys, so nothing is sent without random
    // bytes.
    if (!RandomBytes(mask.data(), mask.size()))
        return false;
    std::string frame;
    frame.reserve(14 + length);
    frame += static_cast<char>(0x80 | opcode);
    if (length < 126) {
        frame += static_cast<char>(0x80 | length);
    } else if (length <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>((length >> 8) & 0xFF);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xFF);
    }
    frame.append(reinterpret_cast<const char*>(mask.data()), mask.size());
    const std::size_t payloadStart = frame.size();
    frame.append(payload, length);
    for (std::size_t i = 0; i < length; ++i)
        frame[payloadStart + i] = static_cast<char>(frame[payloadStart + i] ^ mask[i % 4]);

    // The frame is built outside the lock. The lock keeps frames from different threads from
    // interleaving on the wire and guards closeSent.
    const std::lock_guard lock(sendMutex);
    // After a close frame nothing more is sent, including any pong or echo ReceiveMessage
    // attempts.
    if (closeSent)
        return false;
    if (opcode == closeFrame)
        closeSent = true;
    // One send() for the whole frame; a blocking socket takes it all unless the connection
    // broke, and the loop only finishes what a short write left.
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const int chunk = static_cast<int>(
            std::min<std::size_t>(frame.size() - sent, std::numeric_limits<int>::max()));
        const int written = ::send(socket->Get(), frame.data() + sent, chunk, 0);
        if (written <= 0) {
            // A broken send also blocks all later sends, since the stream may now hold half a
            // frame.
            closeSent = true;
            return false;
        }
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

// Fills destination with exactly length bytes, first from what is left in buffered, then from the
// socket. If the peer closes or recv fails first, it passes the reason to Fail and returns false.
bool WebSocket::ReadExactly(char* destination, std::size_t length) {
    while (length > 0) {
        if (bufferedStart < buffered.size()) {
            const std::size_t taken = std::min(length, buffered.size() - bufferedStart);
            std::memcpy(destination, buffered.data() + bufferedStart, taken);
            bufferedStart += taken;
            destination += taken;
            length -= taken;
            continue;
        }
        // Long payloads straight into their place; short reads through the buffer, so that a
        // frame header does not cost a recv() of its own.
        const bool direct = length >= receiveBufferLength;
        if (!direct) {
            // Refills only once the buffer is drained, so resizing and resetting bufferedStart
            // loses nothing.
            buffered.resize(receiveBufferLength);
            bufferedStart = 0;
        }
        // A direct read asks for no more than the bytes still needed, capped at
        // largestSingleReceive, so it never takes bytes of the next frame.
        const int wanted = direct ? static_cast<int>(std::min<std::size_t>(
                                        length, static_cast<std::size_t>(largestSingleReceive)))
                                  : static_cast<int>(buffered.size());
        const int got = ::recv(socket->Get(), direct ? destination : buffered.data(), wanted, 0);
        if (got <= 0) {
            if (!direct)
                buffered.clear();
            Fail(got == 0 ? "the connection ended without a WebSocket close"
                          : WinsockProblem("the connection failed", WSAGetLastError()));
            return false;
        }
        if (direct) {
            destination += got;
            length -= static_cast<std::size_t>(got);
        } else {
            // Shrinks the buffer to what arrived, so buffered.size() marks the end of the valid
            // bytes. Example: asking for 2 header bytes may fetch 1500, leaving 1498 for later
            // calls.
            buffered.resize(static_cast<std::size_t>(got));
        }
    }
    return true;
}

// Once a receive has failed, every later call returns nothing without touching the socket.
std::optional<std::string> WebSocket::Receive() {
    if (ended)
        return std::nullopt;
    auto message = ReceiveMessage();
    ended = !message;
    return message;
}

// Reads frames until a data message is complete, joining its fragments. Control frames may arrive
// between fragments and are handled in place. Any protocol breach records a reason through Fail
// and returns nothing.
std::optional<std::string> WebSocket::ReceiveMessage() {
    std::string message;
    bool inMessage = false;
    for (;;) {
        unsigned char header[2];
        if (!ReadExactly(reinterpret_cast<char*>(header), sizeof header))
            return std::nullopt;
        const bool lastFragment = (header[0] & 0x80) != 0;
        const std::uint8_t opcode = header[0] & 0x0F;
        // The reserved bits must be zero, since no extension was negotiated.
        if ((header[0] & 0x70) != 0) {
            Fail("a frame with reserved bits set (no extension was agreed)");
            return std::nullopt;
        }
        // Frames from the server must not be masked.
        if ((header[1] & 0x80) != 0) {
            Fail("a masked frame from the server");
            return std::nullopt;
        }
        // A length of 126 means a 16-bit length follows, and 127 a 64-bit one, both big-endian.
        // Example: bytes 0x01 0x00 after 126 give 256.
        std::uint64_t length = header[1] & 0x7F;
        if (length >= 126) {
            unsigned char extended[8];
            const std::size_t size = length == 126 ? 2 : 8;
            if (!ReadExactly(reinterpret_cast<char*>(extended), size))
                return std::nullopt;
            length = 0;
            for (std::size_t i = 0; i < size; ++i)
                length = (length << 8) | extended[i];
        }

        // Control frames must be unfragmented and at most 125 bytes. Checking that first is what
        // lets the payload fit the stack buffer.
        if (opcode >= closeFrame) {
            if (!lastFragment || length > 125) {
                Fail("a fragmented or long control frame");
                return std::nullopt;
            }
            char payload[125];
            if (!ReadExactly(payload, static_cast<std::size_t>(length)))
                return std::nullopt;
            // A ping is answered with a pong carrying the same payload. If that send breaks,
            // closeSent stops later sends.
            if (opcode == pingFrame) {
                SendFrame(pongFrame, payload, static_cast<std::size_t>(length));
            } else if (opcode == closeFrame) {
                // A close without a status counts as 1000. Example: payload 0x03 0xE9 gives 1001.
                const unsigned code =
                    length >= 2
                        ? (static_cast<unsigned>(static_cast<unsigned char>(payload[0])) << 8) |
                              static_cast<unsigned char>(payload[1])
                        : 1000;
                // Echo the status, as the close handshake asks.
                SendFrame(closeFrame, payload, length >= 2 ? 2 : 0);
                // For statuses 1000 and 1001, Fail gets an empty string, which leaves the problem
                // as it was, so a normal close adds no reason. Other statuses record the code and
                // any reason text that follows it.
                Fail(code == 1000 || code == 1001
                         ? std::string()
                         : "closed by the server with status " + std::to_string(code) + ": " +
                               std::string(payload + std::min<std::uint64_t>(length, 2),
                                           payload + length));
                return std::nullopt;
            } else if (opcode != pongFrame) {
                Fail("an unknown control frame " + std::to_string(opcode));
                return std::nullopt;
            }
            // Pongs are ignored, and reading continues with the next frame.
            continue;
        }

        // A text or binary frame starts a message, and a continuation frame is valid only inside
        // one. Both text and binary are returned as raw bytes.
        if (opcode == textFrame || opcode == binaryFrame) {
            if (inMessage) {
                Fail("a new message began before the previous one ended");
                return std::nullopt;
            }
            inMessage = true;
        } else if (opcode != continuationFrame || !inMessage) {
            Fail(opcode == continuationFrame ? "a continuation frame outside a message"
                                             : "an unknown frame " + std::to_string(opcode));
            return std::nullopt;
        }
        // Written as a subtraction so a 64-bit length near the top cannot overflow. Since
        // message.size() never exceeds the cap, the subtraction cannot wrap.
        if (length > maximumMessageLength - message.size()) {
            Fail("a message longer than " + std::to_string(maximumMessageLength) + " bytes");
            return std::nullopt;
        }
        const std::size_t start = message.size();
        // Grows the message first, then reads the fragment straight into its place.
        message.resize(start + static_cast<std::size_t>(length));
        if (!ReadExactly(message.data() + start, static_cast<std::size_t>(length)))
            return std::nullopt;
        if (lastFragment)
            return message;
    }
}

// Sends a close frame, which SendFrame skips if one was already sent. It then records the local
// close as the reason unless a failure came first, and shuts the socket down in both directions.
void WebSocket::Shutdown() {
    // The status bytes are in big-endian order, as ReceiveMessage reads them.
    const unsigned char normalClosure[2] = {0x03, 0xE8};
    SendFrame(closeFrame, reinterpret_cast<const char*>(normalClosure), sizeof normalClosure);
    {
        const std::lock_guard lock(problemMutex);
        if (problem.empty())
            problem = "closed by this side";
    }
    ::shutdown(socket->Get(), SD_BOTH);
}

// Keeps only the first reason; later failures are dropped.
void WebSocket::Fail(const std::string& why) {
    const std::lock_guard lock(problemMutex);
    if (problem.empty())
        problem = why;
}

// Returns a copy taken under the lock, since Fail and Shutdown may write the problem from another
// thread.
std::string WebSocket::Problem() const {
    const std::lock_guard lock(problemMutex);
    return problem;
}

} // namespace Tarnwick::WebView2Standin
