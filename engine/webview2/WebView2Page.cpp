#include "engine/webview2/ComCallback.h"
#include "engine/webview2/WebPage.h"

namespace Tarnwick::Engine::Backend {
namespace {

class WebView2Page final : public WebPage {
public:
    WebView2Page(ComPtr<ICoreWebView2> webView, ComPtr<ICoreWebView2Controller> viewController)
        : view(std::move(webView)), controller(std::move(viewController)) {}

    void AddScriptOnDocumentCreated(const std::wstring& script) override {
        view->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
    }
    void Navigate(const std::wstring& uri) override { view->Navigate(uri.c_str()); }
    void ExecuteScript(const std::wstring& script, std::function<void(HRESULT)> failed) override {
        view->ExecuteScript(
            script.c_str(),
            ComCallback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::Make(
                IID_ICoreWebView2ExecuteScriptCompletedHandler,
                [failed = std::move(failed)](HRESULT outcome, LPCWSTR) {
                    if (FAILED(outcome) && failed)
                        failed(outcome);
                    return S_OK;
                })
                .Get());
    }
    void PostWebMessageAsJson(const std::wstring& json) override {
        view->PostWebMessageAsJson(json.c_str());
    }
    void TakeFocus() override {
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }

private:
    ComPtr<ICoreWebView2> view;
    ComPtr<ICoreWebView2Controller> controller;
};

} // namespace

std::unique_ptr<WebPage> MakeWebView2Page(ComPtr<ICoreWebView2> view,
                                          ComPtr<ICoreWebView2Controller> controller) {
    return std::make_unique<WebView2Page>(std::move(view), std::move(controller));
}

} // namespace Tarnwick::Engine::Backend
