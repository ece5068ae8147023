#include "engine/webview2/NestedWait.h"

#include "engine/Engine.h"
#include "engine/webview2/CallbackGuard.h"

#include <stdexcept>
#include <windows.h>

namespace Tarnwick::Engine::Backend {

void WaitUntil(const std::function<bool()>& done) {
    // WebView2 would deliver nothing to this loop: refused at once instead of waiting for good.
    if (!done() && IsInsideWebView2Callback())
        throw std::runtime_error("Tarnwick's window waited for its page inside an event of the "
                                 "page, where no answer can come.");
    while (!done()) {
        if (HasStopped())
            throw std::runtime_error("The window has closed while native code was waiting for it.");
        MSG message{};
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The main loop's end: leave it for the loop that waits for it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            throw std::runtime_error("The window has closed while native code was waiting for it.");
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace Tarnwick::Engine::Backend
