#pragma once

#include "engine/webview2/ComPtr.h"
#include "engine/webview2/WebView2Api.h"

#include <functional>
#include <memory>
#include <string>

namespace Tarnwick::Engine::Backend {

// The few operations of a web view that a window's logic drives: WebView2's ICoreWebView2 and
// its controller behind it (MakeWebView2Page), a test double in the tests. Events come the other
// way, as calls of WindowState's OnWebMessage, OnNavigationStarting and OnFocusLeavingPage.
class WebPage {
public:
    virtual ~WebPage() = default;
    virtual void AddScriptOnDocumentCreated(const std::wstring& script) = 0;
    virtual void Navigate(const std::wstring& uri) = 0;
    // Runs `script` in the document; `failed` gets the HRESULT when it could not run at all.
    virtual void ExecuteScript(const std::wstring& script, std::function<void(HRESULT)> failed) = 0;
    virtual void PostWebMessageAsJson(const std::wstring& json) = 0;
    // Gives the keyboard focus to the view (where the document's focused control has it).
    virtual void TakeFocus() = 0;
};

std::unique_ptr<WebPage> MakeWebView2Page(ComPtr<ICoreWebView2> view,
                                          ComPtr<ICoreWebView2Controller> controller);

} // namespace Tarnwick::Engine::Backend
