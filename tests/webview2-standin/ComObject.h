#pragma once

#include <atomic>
#include <memory>
#include <unknwn.h>
#include <windows.h>

namespace Tarnwick::WebView2Standin {

// IUnknown for the stand-in's hand-written objects: the last Release destroys the object, as
// WebView2's own objects live as long as their last reference. `Self` lists what it offers in
// QueryInterface through Offer.
template <typename Self, typename Primary> class ComObject : public Primary {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            std::unique_ptr<Self>{static_cast<Self*>(this)};
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** result) override {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        if (IsEqualIID(requested, IID_IUnknown) || static_cast<Self*>(this)->Offers(requested)) {
            AddRef();
            *result = static_cast<Primary*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references{1};
};

// Makes a COM object owned by the one reference it starts with.
template <typename Object, typename... Arguments> Object* MakeComObject(Arguments&&... arguments) {
    return std::make_unique<Object>(std::forward<Arguments>(arguments)...).release();
}

} // namespace Tarnwick::WebView2Standin
