#pragma once

#include "engine/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Engine {

// Answers `view.<name>(args...)` calls from the documents of the app's windows (main window and
// dialogues alike). Returns nothing when the call is not handled (unknown name or wrong argument
// count): the script's promise then rejects with a TypeError "view.<name> is not a function",
// as for a missing method. A returned value resolves the promise (undefined is fine). An
// exception rejects the promise with its text. Runs on the UI thread; it may use the DOM
// operations (nested waits) before it returns.
//
// Arguments: whole numbers within the 32-bit range arrive as Int, other numbers as Double,
// booleans, strings, undefined (also for null) as such; script functions as Function values
// (ScriptFunction: Invoke calls the function with `this` undefined, on the UI thread; the last
// copy may be dropped on any thread); elements and other objects as the String of String(v)
// (e.g. "[object HTMLButtonElement]").
using ScriptCallHandler =
    std::function<std::optional<Value>(const std::string& name, const std::vector<Value>& args)>;

// The answer to one script call, given now or later (dialogues, the folder chooser). A backend
// implements it over its message channel. Answers once; destroying it unanswered resolves the
// promise with undefined.
class ScriptReply {
public:
    virtual ~ScriptReply() = default;
    virtual void Resolve(const Value& value) = 0;
    // Data (dialogue results and parameters) as JSON text; nothing resolves with undefined.
    virtual void ResolveData(const std::optional<std::string>& json) = 0;
    virtual void Reject(const std::string& message) = 0;
    // Rejects as a missing method would: TypeError "view.<name> is not a function".
    virtual void RejectAsMissing() = 0;
};

// What a backend does for one window when its document calls the engine's own services:
//   view.close(value)              closes the window; in a dialogue `value` (JSON data) resolves
//                                  the opener's view.dialog promise
//   view.minimize()                minimizes (needs a window manager)
//   view.maximize()                maximizes or restores, through the window manager
//   view.beginMove(x, y)           starts a window move by the pointer from the press at the
//                                  window coordinates x, y (button 1); elements marked
//                                  data-window-role="caption" do this on their own
//   view.beginResize(edge, x, y)   starts a resize by the pointer from that edge ("n", "ne", "e",
//                                  "se", "s", "sw", "w", "nw"; anything else does nothing);
//                                  elements marked data-window-role="resize-<edge>" do this
//   view.selectFolder(caption, start)  a folder chooser; resolves with the path or ""
//   view.launch(uri)               opens with the default handler; resolves with true/false
//   view.fileExists(path)          resolves with true when something exists at path
//   view.dialog(url, params[, width, height])
//                                  opens a modal dialogue (default 360x360) over this window
//                                  with `url` resolved against this document; `params` cross as
//                                  JSON; resolves with the value its view.close(value) passed
//                                  (undefined when it was closed otherwise)
//   view.dialogParameters()        in a dialogue: resolves with a copy of its params
//   view.preventClose(flag)        while true, a close request of the window manager is ignored
//                                  (the document's own view.close still closes)
//   view.askBeforeClose(flag)      while true, a user's request to close this window or the
//                                  window it was opened over (the window manager's close, Alt+F4,
//                                  the close role) is handed to this document as a cancelable
//                                  "tarnwick-closerequest" event on `window` instead; when no
//                                  handler cancels it the window closes. The deepest open
//                                  dialogue that asks gets the event; a prevented close stays
//                                  ignored
//   view.setModal(flag)            in a dialogue: whether it blocks its opener (it does when
//                                  opened); a dialogue that only shows work under way lets the
//                                  window below be moved, minimised and closed
//   view.copyText(text)            puts text on the clipboard; resolves with true
class WindowServiceHost {
public:
    virtual ~WindowServiceHost() = default;
    virtual bool IsOpen() const = 0;
    virtual void CloseWithValue(std::optional<std::string> valueJson) = 0;
    virtual void MinimizeWindow() = 0;
    virtual void ToggleMaximizeWindow() = 0;
    virtual void BeginMove(int x, int y) = 0;
    virtual void BeginResize(const std::string& edge, int x, int y) = 0;
    virtual void SelectFolder(const std::string& caption, const std::string& start,
                              std::unique_ptr<ScriptReply> reply) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual void OpenDialog(const std::string& url, std::optional<std::string> parametersJson,
                            int width, int height, std::unique_ptr<ScriptReply> reply) = 0;
    virtual std::optional<std::string> DialogParameters() const = 0;
    virtual void PreventClose(bool prevent) = 0;
    virtual void AskBeforeClose(bool ask) = 0;
    virtual void SetModal(bool modal) = 0;
    virtual bool CopyText(const std::string& text) = 0;
};

// Answers one `view.<name>(args)` call of a window's document: the engine's services first
// (checked for their argument counts), then the app's handler. A handler that throws rejects
// the promise with its text.
void AnswerScriptCall(WindowServiceHost& host, const ScriptCallHandler* handler,
                      const std::string& name, const std::vector<Value>& args,
                      std::unique_ptr<ScriptReply> reply);

} // namespace Tarnwick::Engine
