#pragma once

#include "engine/Element.h"
#include "engine/ScriptCall.h"
#include "engine/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Engine {

namespace Backend {
class WindowState;
struct Access;
} // namespace Backend

// What a window tells a user who is looking elsewhere (see Window::Notify).
struct Notification {
    std::string title;
    std::string body;
    // Shown as urgent where the desktop ranks notifications (e.g. kept until dismissed).
    bool urgent = false;
};

// One top-level window without decorations showing one document of this://app/. Its document
// reaches native code through `view.<name>(...)` (always a promise): the engine's services (see
// WindowServiceHost) and the app's ScriptCallHandler. Elements with data-window-role="caption",
// "minimize", "maximize" or "close" act on their own. The view never navigates away from
// this://app/: http(s) and mailto links go to the default handler (LaunchUri), everything else
// is refused.
//
// Window objects belong to the engine. The main window's object stays valid for the rest of the
// process, also after the window itself is gone; operations on a closed window do nothing or
// fail as documented.
class Window {
public:
    // Creates the main window, not yet shown: 490x470 and never smaller, no decorations, titled
    // after its document ("Tarnwick" until the document names itself). Closing it ends the main
    // loop.
    static Window& CreateMain(ScriptCallHandler handler);

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    void Load(const std::string& uri);
    void Show();
    // Closes the window as the window manager's close does (a main window ends the loop).
    void Close();
    bool IsOpen() const;
    // The URI of the document shown ("" before the first load).
    std::string Uri() const;

    // Runs `handler` once when the window is about to close, whatever closes it (a close button
    // of the document, the window manager, the keyboard, the program), while its document is
    // still there to be read.
    void SetClosingHandler(std::function<void()> handler);

    // The document's root element, or nothing when the window is closed or has no document.
    // Throws std::runtime_error when the engine stops during the wait.
    std::optional<Element> Root();

    // Calls the global script function `name` (a property of window: a function declaration of
    // a classic script, or assigned to window; module-scope functions are not global) with `args`
    // (this undefined) and waits for its result; a returned promise is awaited too. Throws
    // std::runtime_error with the script's error text when it throws or rejects or is no
    // function, when the window is closed, and when the engine stops during the wait.
    Value CallFunction(const std::string& name, const std::vector<Value>& args);

    // Runs `script` as the body of an async function and waits for its result, as CallFunction
    // does (for tests and diagnostics).
    Value Evaluate(const std::string& script);

    // Window manager operations, as the services.
    void Minimize();
    void ToggleMaximize();
    void SetVisible(bool visible);

    // Whether the window is the desktop's active window (it has the keyboard focus).
    bool HasFocus() const;

    // For a user who is looking elsewhere: a desktop notification of the application, whose
    // default action (a click on it) brings this window forward, and a request for attention on
    // the window itself (its taskbar entry), withdrawn once the window is active again. Where the
    // desktop shows no notifications (no session bus, no notification service), only the
    // request. A newer notification replaces the one still shown.
    void Notify(const Notification& notification);

    // The dialogue currently open over this window, if any.
    Window* OpenDialog();

private:
    friend struct Backend::Access;
    explicit Window(std::shared_ptr<Backend::WindowState> windowState);
    std::shared_ptr<Backend::WindowState> state;
};

} // namespace Tarnwick::Engine
