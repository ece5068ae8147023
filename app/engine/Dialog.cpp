#include "app/engine/Dialog.h"

#include "app/engine/GObjectPtr.h"

#include <string_view>

namespace Tarnwick::Engine::Internal {

void OpenDialog(ViewState& opener, const std::string& url,
                std::optional<std::string> parametersJson, int width, int height,
                PendingReply reply) {
    if (!opener.IsOpen()) {
        reply.Reject("The window has closed.");
        return;
    }
    const char* base = webkit_web_view_get_uri(opener.view);
    const GCharPtr resolved(g_uri_resolve_relative(base ? base : "this://app/", url.c_str(),
                                                   G_URI_FLAGS_NONE, nullptr));
    const std::string target = resolved ? resolved.get() : "";
    if (std::string_view(target).substr(0, 11) != "this://app/") {
        reply.Reject("A dialogue can show only documents of this://app/: " + url);
        return;
    }
    ViewState::DialogSetup setup{opener.weak_from_this(), std::move(parametersJson),
                                 std::move(reply)};
    auto state = ViewState::Create(opener.handler, std::move(setup), width, height);
    Window& dialog = RegisterWindow(state);
    opener.openDialog = &dialog;
    webkit_web_view_load_uri(state->view, target.c_str());
    gtk_window_present(state->window);
}

} // namespace Tarnwick::Engine::Internal
