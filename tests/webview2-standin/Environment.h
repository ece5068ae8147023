/*
 * Declares the environment object the loader hands to the app through its completion handler. It
 * keeps the browser version text it was constructed with, moved in from the argument. It overrides
 * three members of ICoreWebView2Environment: controller creation, web resource response creation
 * and the browser version getter.
 */
#pragma once

#include "ComObject.h"
#include "Unimplemented.h"

#include <string>

namespace Tarnwick::WebView2Standin {

// ICoreWebView2Environment: controllers (each a Chromium page of its own) and responses.
class Environment final : public ComObject<Environment, Unimplemented_ICoreWebView2Environment> {
public:
    explicit Environment(std::wstring browserVersion) : version(std::move(browserVersion)) {}
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
        IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
        ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override;

private:
    std::wstring version;
};

} // namespace Tarnwick::WebView2Standin
