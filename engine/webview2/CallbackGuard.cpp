#include "engine/webview2/CallbackGuard.h"

#include "engine/webview2/Text.h"
#include "engine/webview2/UiThreadQueue.h"
#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"

#include <exception>
#include <string>

namespace Tarnwick::Engine::Backend {
namespace {

thread_local int callbacksOnStack = 0;

void ReportAfterTheCallback(const std::string& detail) {
    const std::string text = "An event of Tarnwick's window could not be handled.\n\n" + detail;
    if (!PostToUiThread([text] { ReportError(ErrorId::WindowEventFailed, text); }))
        ReportError(ErrorId::WindowEventFailed, text);
}

} // namespace

WebView2CallbackScope::WebView2CallbackScope() {
    ++callbacksOnStack;
}

WebView2CallbackScope::~WebView2CallbackScope() {
    --callbacksOnStack;
}

bool IsInsideWebView2Callback() {
    return callbacksOnStack > 0;
}

HRESULT RunWebView2Callback(const std::function<HRESULT()>& body) {
    const WebView2CallbackScope scope;
    // The one place where exceptions of the window's event handlers stop.
    try {
        return body();
    } catch (const std::exception& e) {
        ReportAfterTheCallback(e.what());
    } catch (const std::string& text) {
        ReportAfterTheCallback(text);
    } catch (...) {
        ReportAfterTheCallback("Unknown exception.");
    }
    return E_FAIL;
}

} // namespace Tarnwick::Engine::Backend
