#include "engine/webkitgtk/NestedWait.h"

#include "engine/Engine.h"

#include <memory>
#include <stdexcept>

namespace Tarnwick::Engine::Backend {
namespace {

// Lives on the heap and is shared with the completion callback, so a wait that gives up leaves
// nothing dangling behind it: the callback may still come (or never).
struct PendingScript {
    bool done = false;
    GObjectPtr<JSCValue> result;
    std::string error;
};

void OnScriptDone(GObject* source, GAsyncResult* asyncResult, gpointer data) {
    std::unique_ptr<std::shared_ptr<PendingScript>> holder(
        static_cast<std::shared_ptr<PendingScript>*>(data));
    PendingScript& pending = **holder;
    GError* error = nullptr;
    pending.result.reset(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), asyncResult, &error));
    if (error) {
        pending.error = error->message;
        g_error_free(error);
    }
    pending.done = true;
}

constexpr const char* sourceUri = "this://app/tarnwick-native";

} // namespace

void WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (HasStopped())
            throw std::runtime_error("The window has closed while native code was waiting for it.");
        g_main_context_iteration(nullptr, TRUE);
    }
}

GObjectPtr<JSCValue> CallScript(WebKitWebView* view, const std::string& body, GVariant* arguments) {
    if (HasStopped()) {
        if (arguments)
            g_variant_unref(g_variant_ref_sink(arguments));
        throw std::runtime_error("The window has closed while native code was waiting for it.");
    }
    auto pending = std::make_shared<PendingScript>();
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), arguments, nullptr, sourceUri,
        nullptr, OnScriptDone, new std::shared_ptr<PendingScript>(pending));
    WaitUntil([&] { return pending->done; });
    if (!pending->error.empty())
        throw std::runtime_error(pending->error);
    return std::move(pending->result);
}

void PostScript(WebKitWebView* view, const std::string& body, GVariant* arguments) {
    webkit_web_view_call_async_javascript_function(view, body.c_str(),
                                                   static_cast<gssize>(body.size()), arguments,
                                                   nullptr, sourceUri, nullptr, nullptr, nullptr);
}

} // namespace Tarnwick::Engine::Backend
