// Modal dialogue windows over a window of the app.

#include "engine/AppResourcePath.h"
#include "engine/webkitgtk/GObjectPtr.h"
#include "engine/webkitgtk/WindowState.h"

#include <string_view>

namespace Tarnwick::Engine::Backend {

void WindowState::OpenDialog(const std::string& url, std::optional<std::string> parametersJson,
                             int width, int height, std::unique_ptr<ScriptReply> reply) {
    const char* base = webkit_web_view_get_uri(view);
    const GCharPtr resolved(g_uri_resolve_relative(base ? base : ServedRoot.data(), url.c_str(),
                                                   G_URI_FLAGS_NONE, nullptr));
    const std::string target = resolved ? resolved.get() : "";
    if (!IsServedUri(target)) {
        reply->Reject("A dialogue can show only documents of this://app/: " + url);
        return;
    }
    // The dialogue answers the opener's promise when it closes.
    DialogSetup setup{weak_from_this(), std::move(parametersJson), std::move(reply)};
    auto state = Create(handler, std::move(setup), width, height);
    Window& dialogue = Access::RegisterWindow(state);
    openDialog = &dialogue;
    state->LoadDocument(target);
    gtk_window_present(state->window);
}

} // namespace Tarnwick::Engine::Backend
