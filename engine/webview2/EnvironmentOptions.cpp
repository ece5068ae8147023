#include "engine/webview2/EnvironmentOptions.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Engine::Backend {
namespace {

// A copy the caller frees with CoTaskMemFree, as COM string results are.
HRESULT CopyOut(const std::wstring& text, LPWSTR* result) {
    if (!result)
        return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *result = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!*result)
        return E_OUTOFMEMORY;
    std::memcpy(*result, text.c_str(), bytes);
    return S_OK;
}

// IUnknown for a hand-written object of one or two interfaces; the last Release destroys it.
template <typename Self, typename... Interfaces> class ComObject : public Interfaces... {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            std::unique_ptr<Self>{static_cast<Self*>(this)};
        return left;
    }

protected:
    template <typename Interface> bool Offer(REFIID requested, const IID& iid, void** result) {
        if (!IsEqualIID(requested, iid))
            return false;
        AddRef();
        *result = static_cast<Interface*>(static_cast<Self*>(this));
        return true;
    }

private:
    std::atomic<ULONG> references{1};
};

class SchemeRegistration final
    : public ComObject<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** result) override {
        if (!result)
            return E_POINTER;
        if (Offer<ICoreWebView2CustomSchemeRegistration>(requested, IID_IUnknown, result) ||
            Offer<ICoreWebView2CustomSchemeRegistration>(
                requested, IID_ICoreWebView2CustomSchemeRegistration, result))
            return S_OK;
        *result = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return CopyOut(L"this", name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
        if (!value)
            return E_POINTER;
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return S_OK; }
    // Only the app's own documents use the scheme.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins)
            return E_POINTER;
        *origins = static_cast<LPWSTR*>(::CoTaskMemAlloc(sizeof(LPWSTR)));
        if (!*origins)
            return E_OUTOFMEMORY;
        *count = 1;
        return CopyOut(L"this://app", *origins);
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        if (!value)
            return E_POINTER;
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return S_OK; }
};

class Options final
    : public ComObject<Options, ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
public:
    Options()
        : scheme(ComPtr<ICoreWebView2CustomSchemeRegistration>::Adopt(
              std::make_unique<SchemeRegistration>().release())) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** result) override {
        if (!result)
            return E_POINTER;
        if (Offer<ICoreWebView2EnvironmentOptions>(requested, IID_IUnknown, result) ||
            Offer<ICoreWebView2EnvironmentOptions>(requested, IID_ICoreWebView2EnvironmentOptions,
                                                   result) ||
            Offer<ICoreWebView2EnvironmentOptions4>(requested, IID_ICoreWebView2EnvironmentOptions4,
                                                    result))
            return S_OK;
        *result = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return CopyOut(L"", value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return CopyOut(L"", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return CopyOut(MinimumRuntimeVersion, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (!value)
            return E_POINTER;
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations)
            return E_POINTER;
        *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!*registrations)
            return E_OUTOFMEMORY;
        scheme->AddRef();
        (*registrations)[0] = scheme.Get();
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
        return S_OK;
    }

private:
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
};

} // namespace

ComPtr<ICoreWebView2EnvironmentOptions> MakeEnvironmentOptions() {
    return ComPtr<ICoreWebView2EnvironmentOptions>::Adopt(std::make_unique<Options>().release());
}

} // namespace Tarnwick::Engine::Backend
