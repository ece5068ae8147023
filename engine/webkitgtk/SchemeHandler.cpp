#include "engine/webkitgtk/SchemeHandler.h"

#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/GObjectPtr.h"

#include <array>
#include <string_view>
#include <utility>

namespace Tarnwick::Engine::Backend {
namespace {

constexpr std::string_view servedRoot = "this://app/";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Answers 404 with an empty body; a missing item is not an error worth reporting.
void AnswerNotFound(WebKitURISchemeRequest* request) {
    const GObjectPtr<GInputStream> empty(g_memory_input_stream_new());
    const GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(empty.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void ServeRequest(WebKitURISchemeRequest* request, gpointer) {
    const std::optional<std::string> path =
        ResourcePathFor(webkit_uri_scheme_request_get_uri(request), BundlePrefix());
    const GBytesPtr bytes(
        path ? g_resources_lookup_data(path->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
             : nullptr);
    if (!bytes) {
        AnswerNotFound(request);
        return;
    }
    const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    const char* contentType = ContentTypeFor(*path);
    webkit_uri_scheme_response_set_content_type(response.get(), contentType);
    // The content type also as a header, so that fetch() sees it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", contentType);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

std::optional<std::string> ResourcePathFor(const std::string& uri, const std::string& prefix) {
    if (uri.compare(0, servedRoot.size(), servedRoot) != 0)
        return std::nullopt;
    std::string rest = uri.substr(servedRoot.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0)
        rest.erase(0, 2);
    const GCharPtr decoded(g_uri_unescape_string(rest.c_str(), nullptr)); // null on an escaped NUL
    if (!decoded)
        return std::nullopt;
    std::string relative = decoded.get();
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

void RegisterSchemeHandler(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, "this", ServeRequest, nullptr, nullptr);
}

} // namespace Tarnwick::Engine::Backend
