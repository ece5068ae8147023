#include "engine/webview2/ComCallback.h"
#include "engine/webview2/WebPage.h"

namespace Tarnwick::Engine::Backend {
namespace {

class WebView2Page final : public WebPage {
public:
    explicit WebView2Page(ComPtr<ICoreWebView2> webView) : view(std::move(webView)) {}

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

private:
    ComPtr<ICoreWebView2> view;
};

} // namespace

std::unique_ptr<WebPage> MakeWebView2Page(ComPtr<ICoreWebView2> view) {
    return std::make_unique<WebView2Page>(std::move(view));
}

} // namespace Tarnwick::Engine::Backend
