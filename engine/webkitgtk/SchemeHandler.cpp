#include "engine/webkitgtk/SchemeHandler.h"

#include "engine/AppResourcePath.h"
#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/GObjectPtr.h"
#include "support/StartupTrace.h"

#include <optional>
#include <string>

namespace Tarnwick::Engine::Backend {
namespace {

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
    TraceStartup("serving", webkit_uri_scheme_request_get_uri(request));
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

void RegisterSchemeHandler(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, "this", ServeRequest, nullptr, nullptr);
}

} // namespace Tarnwick::Engine::Backend
