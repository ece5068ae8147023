/*
 * Reads the browser version from the HTTP port named in a loopback DevTools WebSocket URL. It
 * takes the port from the URL and opens a TCP socket with a 5-second receive timeout. It sends one
 * GET for /json/version and reads until the headers and the Content-Length body are in. It parses
 * the body as JSON and returns the Browser member after its first slash. Socket closes its handle
 * at the end of its block, before WSACleanup, and any failed step returns nothing.
 */
#include "BrowserVersion.h"

#include "engine/webview2/Json.h"

#include <cctype>
#include <cstdlib>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace Tarnwick::WebView2Standin {
namespace {

// Owns one TCP socket handle; copying is deleted so the handle is closed once.
class Socket {
public:
    Socket() : handle(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket() {
        if (handle != INVALID_SOCKET)
            ::closesocket(handle);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return handle; }

private:
    SOCKET handle;
};

// Whether `response` holds its headers and as many body bytes as Content-Length says.
bool IsComplete(const std::string& response) {
    // Field names are lowercased because HTTP treats them case-insensitively, and 15 is the length
    // of "content-length:". For example, with the headers ending at 100 and 150 bytes received,
    // 150 - 100 - 4 = 46 bytes of body are present. Without the field the answer is false, so
    // reading goes on until the peer closes, an error occurs or the timeout passes.
    const std::size_t headersEnd = response.find("\r\n\r\n");
    if (headersEnd == std::string::npos)
        return false;
    std::string headers = response.substr(0, headersEnd);
    for (char& c : headers)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t field = headers.find("content-length:");
    if (field == std::string::npos)
        return false;
    const std::size_t length = std::strtoul(headers.c_str() + field + 15, nullptr, 10);
    return response.size() - headersEnd - 4 >= length;
}

} // namespace

std::optional<std::string> ReadBrowserVersion(const std::string& webSocketUrl) {
    const std::string scheme = "ws://127.0.0.1:";
    if (webSocketUrl.rfind(scheme, 0) != 0)
        return std::nullopt;
    // atoi stops at the first non-digit, so a path after the port is ignored; a missing port gives
    // 0 and is refused.
    const int port = std::atoi(webSocketUrl.c_str() + scheme.size());
    if (port <= 0 || port > 65535)
        return std::nullopt;
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return std::nullopt;
    std::string response;
    {
        Socket socket;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        DWORD timeout = 5000;
        ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                     sizeof timeout);
        const std::string request =
            "GET /json/version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nConnection: close\r\n\r\n";
        if (socket.Get() != INVALID_SOCKET &&
            ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0 &&
            ::send(socket.Get(), request.data(), static_cast<int>(request.size()), 0) ==
                static_cast<int>(request.size())) {
            // DevTools keeps the connection open: read until the body's announced length.
            char buffer[4096];
            for (int read; !IsComplete(response) &&
                           (read = ::recv(socket.Get(), buffer, sizeof buffer, 0)) > 0;)
                response.append(buffer, static_cast<std::size_t>(read));
        }
    }
    ::WSACleanup();
    const std::size_t body = response.find("\r\n\r\n");
    if (body == std::string::npos)
        return std::nullopt;
    const auto json = Engine::Backend::ParseJson(response.substr(body + 4));
    const auto* browser = json ? json->Member("Browser") : nullptr;
    if (!browser)
        return std::nullopt;
    // "Chrome/156.0.8078.149" or "HeadlessChrome/...".
    const std::size_t slash = browser->text.find('/');
    // A value without a slash is returned whole.
    return slash == std::string::npos ? browser->text : browser->text.substr(slash + 1);
}

} // namespace Tarnwick::WebView2Standin
