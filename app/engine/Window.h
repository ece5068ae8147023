#pragma once

#include "app/engine/Element.h"
#include "app/engine/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Engine {

namespace Internal {
class ViewState;
}

// Answers `view.<name>(args...)` calls from the documents of the app's windows (main window and
// dialogues alike). Returns nothing when the call is not handled (unknown name or wrong argument
// count): the script's promise then rejects with a TypeError "view.<name> is not a function",
// as for a missing method. A returned value resolves the promise (undefined is fine). An
// exception rejects the promise with its text. Runs on the UI thread; it may use the DOM
// operations below (nested waits) before it returns.
//
// Arguments: whole numbers within the 32-bit range arrive as Int, other numbers as Double,
// booleans, strings, undefined (also for null) as such; script functions as Function values
// (ScriptFunction: Invoke calls the function with `this` undefined, on the UI thread; the last
// copy may be dropped on any thread); elements and other objects as the String of String(v)
// (e.g. "[object HTMLButtonElement]").
using ScriptCallHandler =
    std::function<std::optional<Value>(const std::string& name, const std::vector<Value>& args)>;

// One top-level window: an undecorated GtkWindow holding a WebKitWebView. Its document reaches
// native code through `view.<name>(...)` (always a promise) and these engine services:
//   view.close(value)              closes the window; in a dialogue `value` (JSON data) resolves
//                                  the opener's view.dialog promise
//   view.minimize()                minimizes (needs a window manager)
//   view.maximize()                maximizes or restores, through the window manager
//   view.beginMove(x, y)           starts a window move by the pointer from the press at the
//                                  window coordinates x, y (button 1); elements marked
//                                  data-window-role="caption" do this on their own
//   view.selectFolder(caption, start)  a folder chooser; resolves with the path or ""
//   view.launch(uri)               opens with the default handler; resolves with true/false
//   view.fileExists(path)          resolves with true when something exists at path
//   view.dialog(url, params[, width, height])
//                                  opens a modal dialogue (default 360x360) over this window
//                                  with `url` resolved against this document; `params` cross as
//                                  JSON; resolves with the value its view.close(value) passed
//                                  (undefined when it was closed otherwise)
//   view.dialogParameters()        in a dialogue: resolves with a copy of its params
// Elements with data-window-role="minimize", "maximize" or "close" act on a click.
// The view never navigates away from this://app/: http(s) and mailto links go to the default
// handler (LaunchUri), everything else is refused.
//
// Window objects belong to the engine. The main window's object stays valid for the rest of the
// process, also after its GTK window is gone; operations on a closed window do nothing or fail
// as documented.
class Window {
public:
    // Creates the main window, not yet shown: 490x470, no decorations, titled after its
    // document ("Tarnwick" until the document names itself). Closing it ends the main loop.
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

    // The document's root element, or nothing when the window is closed or has no document.
    // Throws std::runtime_error when the engine stops during the wait.
    std::optional<Element> Root();

    // Calls the global script function `name` (a property of window: a function declaration of
    // a classic script, or assigned to window; module-scope functions are not global) with `args`
    // (this undefined) and waits for its
    // result; a returned promise is awaited too. Throws std::runtime_error with the script's error
    // text when it throws or rejects or is no function, when the window is closed, and when the
    // engine stops during the wait.
    Value CallFunction(const std::string& name, const std::vector<Value>& args);

    // Runs `script` as the body of an async function and waits for its result, as CallFunction
    // does (for tests and diagnostics).
    Value Evaluate(const std::string& script);

    // Window manager operations, as the services above.
    void Minimize();
    void ToggleMaximize();
    void SetVisible(bool visible);

    // The dialogue currently open over this window, if any.
    Window* OpenDialog();

    // The GtkWindow* and WebKitWebView* behind this window (null once closed), for tests.
    void* NativeWindow() const;
    void* NativeView() const;

    // Engine-internal.
    explicit Window(std::shared_ptr<Internal::ViewState> state);
    const std::shared_ptr<Internal::ViewState>& State() const { return state; }

private:
    std::shared_ptr<Internal::ViewState> state;
};

} // namespace Tarnwick::Engine
