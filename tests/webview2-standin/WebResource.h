#pragma once

#include "ComObject.h"
#include "HandlerList.h"
#include "Unimplemented.h"

#include <optional>
#include <string>

// A request the app may answer from its own resources (WebResourceRequested), and the response
// it makes with the environment's CreateWebResourceResponse.
namespace Tarnwick::WebView2Standin {

class WebResourceResponse final
    : public ComObject<WebResourceResponse, Unimplemented_ICoreWebView2WebResourceResponse> {
public:
    WebResourceResponse(ComPtr<IStream> content, int status, std::wstring reason,
                        std::wstring headers);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Content(IStream** value) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* value) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override;

    // Fetch.fulfillRequest's parameters (without the request id): status, headers, body; nothing
    // when the content stream cannot be read.
    std::optional<std::string> FulfilParams() const;
    int Status() const { return status; }

private:
    ComPtr<IStream> content;
    int status;
    std::wstring reason;
    std::wstring headers;
};

class WebResourceRequest final
    : public ComObject<WebResourceRequest, Unimplemented_ICoreWebView2WebResourceRequest> {
public:
    WebResourceRequest(std::wstring uri, std::wstring method);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override;

private:
    std::wstring uri, method;
};

class WebResourceRequestedArgs final
    : public ComObject<WebResourceRequestedArgs,
                       Unimplemented_ICoreWebView2WebResourceRequestedEventArgs> {
public:
    WebResourceRequestedArgs(std::wstring uri, std::wstring method,
                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** value) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override;
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) override;

    // The response the app set, if it is one of the environment's.
    WebResourceResponse* Response() const { return response.Get(); }

private:
    ComPtr<WebResourceRequest> request;
    ComPtr<WebResourceResponse> response;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

} // namespace Tarnwick::WebView2Standin
