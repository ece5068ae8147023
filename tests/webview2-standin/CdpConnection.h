#pragma once

#include "engine/webview2/Json.h"

#include <functional>
#include <memory>
#include <string>
#include <windows.h>

// One DevTools-protocol (CDP) connection to Chromium's browser endpoint, over a WebSocket on
// 127.0.0.1. A reader thread takes the messages off the socket; they are handed to the thread
// that opened the connection through a posted message, so replies and events always run on that
// thread, from whatever message loop is running there (the top-level one or a nested one).
namespace Tarnwick::WebView2Standin {

using Tarnwick::Engine::Backend::JsonValue;

class CdpConnection {
public:
    // A command's answer: `result` on success, else `error` (CDP's {code, message}); both null
    // when the connection closed before the answer came.
    using Reply = std::function<void(const JsonValue* result, const JsonValue* error)>;
    // An event: its method, params, and the session it came from ("" for the browser's own).
    using EventSink = std::function<void(const std::string& method, const JsonValue& params,
                                         const std::string& sessionId)>;

    // Connects to `webSocketUrl` (ws://127.0.0.1:<port>/devtools/browser/<id>) and completes the
    // WebSocket handshake; nothing and `problem` said when it cannot.
    static std::unique_ptr<CdpConnection> Open(const std::string& webSocketUrl,
                                               std::string& problem);
    virtual ~CdpConnection() = default;

    // Sends a command; `paramsJson` is a JSON object's text ("{}" for none), `sessionId` "" for
    // the browser. Returns the command's id. `reply` runs later, on the opening thread.
    virtual int Send(const std::string& method, const std::string& paramsJson,
                     const std::string& sessionId, Reply reply) = 0;
    virtual void SetEventSink(EventSink sink) = 0;
    // Runs once, on the opening thread, when the socket closes or fails (Chromium ended).
    virtual void SetClosedHandler(std::function<void()> closed) = 0;
    virtual bool IsOpen() const = 0;
};

} // namespace Tarnwick::WebView2Standin
