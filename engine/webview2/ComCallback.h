#pragma once

#include "engine/webview2/CallbackGuard.h"
#include "engine/webview2/ComPtr.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace Tarnwick::Engine::Backend {

// A hand-written COM object for one WebView2 handler interface (a completion or event handler:
// IUnknown plus one Invoke), calling `body` inside a WebView2CallbackScope, with no exception
// leaving it. COM objects own themselves: the last Release destroys it.
template <typename Interface, typename... Arguments> class ComCallback final : public Interface {
public:
    using Body = std::function<HRESULT(Arguments...)>;

    static ComPtr<Interface> Make(const IID& iid, Body body) {
        auto object = std::unique_ptr<ComCallback>(new ComCallback(iid, std::move(body)));
        return ComPtr<Interface>::Adopt(object.release());
    }

    ~ComCallback() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** result) override {
        if (!result)
            return E_POINTER;
        if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, interfaceId)) {
            AddRef();
            *result = static_cast<Interface*>(this);
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            std::unique_ptr<ComCallback>{this};
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
        if (!body)
            return S_OK;
        return RunWebView2Callback([&] { return body(arguments...); });
    }

private:
    ComCallback(const IID& iid, Body callback) : interfaceId(iid), body(std::move(callback)) {}
    const IID interfaceId;
    Body body;
    std::atomic<ULONG> references{1};
};

} // namespace Tarnwick::Engine::Backend
