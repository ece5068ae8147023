/*
 * Implements the environment calls that build objects. CreateCoreWebView2Controller starts a
 * PageSession and answers later through the Runtime's Delivery queue. CreateWebResourceResponse
 * wraps a stream, status and headers into a response object, and get_BrowserVersionString copies
 * out the stored version. Each call first checks the calling thread.
 */
#include "Environment.h"

#include "ComText.h"
#include "Controller.h"
#include "PageSession.h"
#include "Runtime.h"
#include "WebResource.h"

namespace Tarnwick::WebView2Standin {

bool Environment::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2Environment);
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    if (!handler)
        return E_POINTER;
    if (!::IsWindow(parent))
        return E_INVALIDARG;
    // The call returns S_OK before the page exists. The completion, success or failure, is posted
    // through Deliveries so it reaches the app from the message loop and not inside this call. On
    // failure the page is closed and a null controller is passed with the failed HRESULT.
    Runtime& runtime = *Runtime::Current();
    auto page = std::make_shared<PageSession>(runtime, parent);
    auto held = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::Retain(handler);
    page->Create([page, held, parent, &runtime](HRESULT outcome) {
        // The controller is made only now, and reaches the app only through the completion.
        ComPtr<Controller> controller;
        if (SUCCEEDED(outcome))
            controller = ComPtr<Controller>::Adopt(MakeComObject<Controller>(page, parent));
        else
            page->Close();
        runtime.Deliveries().Post(
            "CreateCoreWebView2Controller's completion",
            [held, controller, outcome] { held->Invoke(outcome, controller.Get()); });
    });
    return S_OK;
}

// A null reason or null headers become empty strings. A null content stream is kept as it is, as
// ServeDocuments passes for a 404 with no body.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int statusCode,
                                               LPCWSTR reasonPhrase, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    if (!response)
        return E_POINTER;
    *response = MakeComObject<WebResourceResponse>(ComPtr<IStream>::Retain(content), statusCode,
                                                   reasonPhrase ? reasonPhrase : L"",
                                                   headers ? headers : L"");
    return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* value) {
    if (const HRESULT thread = CheckThread(); FAILED(thread))
        return thread;
    return CopyOut(version, value);
}

} // namespace Tarnwick::WebView2Standin
