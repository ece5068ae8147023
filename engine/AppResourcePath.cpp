#include "engine/AppResourcePath.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace Tarnwick::Engine::Backend {
namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; nothing for a malformed escape or an escaped NUL.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace

std::optional<std::string> ResourcePathFor(const std::string& uri, const std::string& prefix) {
    if (!IsServedUri(uri))
        return std::nullopt;
    std::string rest = uri.substr(ServedRoot.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0)
        rest.erase(0, 2);
    const std::optional<std::string> decoded = Unescape(rest);
    if (!decoded)
        return std::nullopt;
    const std::string& relative = *decoded;
    if (relative.empty() || relative.find('\\') != std::string::npos)
        return std::nullopt;
    // Only plain names below the prefix: no empty, "." or ".." segments.
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view segment(relative.data() + start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return std::nullopt;
        start = end + 1;
    }
    return prefix + relative;
}

const char* ContentTypeFor(const std::string& path) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 13> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".txt", "text/plain"},
        {".woff2", "font/woff2"},
    }};
    for (const auto& [extension, type] : types)
        if (EndsWith(path, extension))
            return type;
    return "application/octet-stream";
}

} // namespace Tarnwick::Engine::Backend
