// Modal dialogue windows over a window of the app.

#include "engine/AppResourcePath.h"
#include "engine/webview2/WindowState.h"

#include <string_view>

namespace Tarnwick::Engine::Backend {
namespace {

// `url` resolved against the document `base` (both this://app/ URIs): absolute URIs stay, a
// leading "/" starts at the root, anything else is relative to the document's folder.
std::string Resolve(const std::string& base, const std::string& url) {
    if (url.find("://") != std::string::npos)
        return url;
    if (!url.empty() && url.front() == '/')
        return std::string(ServedRoot) + url.substr(1);
    const std::string folder = base.substr(0, base.find_first_of("?#"));
    const std::size_t slash = folder.rfind('/');
    return (slash == std::string::npos || slash < ServedRoot.size() - 1
                ? std::string(ServedRoot)
                : folder.substr(0, slash + 1)) +
           url;
}

} // namespace

void WindowState::OpenDialog(const std::string& url, std::optional<std::string> parametersJson,
                             int width, int height, std::unique_ptr<ScriptReply> reply) {
    const std::string target = Resolve(uri.empty() ? std::string(ServedRoot) : uri, url);
    if (!IsServedUri(target)) {
        reply->Reject("A dialogue can show only documents of this://app/: " + url);
        return;
    }
    // The dialogue answers the opener's promise when it closes.
    DialogSetup setup{weak_from_this(), std::move(parametersJson), std::move(reply)};
    auto state = Create(handler, std::move(setup), width, height);
    Window& dialogue = Access::RegisterWindow(state);
    if (!state->IsOpen())
        return;
    openDialog = &dialogue;
    state->Navigate(target);
    state->frame->Show();
}

} // namespace Tarnwick::Engine::Backend
