#pragma once

#include "engine/webview2/WebView2Api.h"

#include <functional>

// What runs inside a callback WebView2 makes (an event handler or a completion). While one is on
// the thread's stack WebView2 delivers no other event or completion, even to a nested message
// loop the callback runs ("Threading model for WebView2 apps", Reentrancy): a wait for the page
// there would never end. And the runtime calling in is built with another compiler: no C++
// exception may leave the callback.
namespace Tarnwick::Engine::Backend {

// Counts the WebView2 callbacks on this thread's stack while it lives.
class WebView2CallbackScope {
public:
    WebView2CallbackScope();
    ~WebView2CallbackScope();
    WebView2CallbackScope(const WebView2CallbackScope&) = delete;
    WebView2CallbackScope& operator=(const WebView2CallbackScope&) = delete;
};

bool IsInsideWebView2Callback();

// Runs a callback's body inside a scope. An exception it throws stops here: it is reported
// through the error reporter once the callback has returned (the report shows a dialogue, which
// is a wait) and the runtime gets E_FAIL.
HRESULT RunWebView2Callback(const std::function<HRESULT()>& body);

} // namespace Tarnwick::Engine::Backend
