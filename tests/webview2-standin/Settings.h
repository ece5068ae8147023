/*
 * Declares the settings state of a view and the COM object that exposes it. SettingValues holds
 * ten flags, all true on construction. Settings overrides a getter and a setter for each of the
 * ten, and inherits every other settings method from its Unimplemented_ICoreWebView2Settings3
 * base. Settings reaches the flags through a shared_ptr, so several Settings objects and the view
 * can all read and write one block. The block lives as long as any of them.
 */
#pragma once

#include "ComObject.h"
#include "Unimplemented.h"

#include <memory>
#include <string>

namespace Tarnwick::WebView2Standin {

// A view's settings, WebView2's defaults first ("ICoreWebView2Settings": everything enabled).
// The stand-in acts on the browser keys; the rest is kept for reading back.
struct SettingValues {
    // These defaults hold until a put_ call through Settings changes them, so a fresh block
    // answers TRUE to every getter.
    bool scriptEnabled = true;
    bool webMessageEnabled = true;
    bool defaultScriptDialogs = true;
    bool statusBar = true;
    bool devTools = true;
    bool defaultContextMenus = true;
    bool hostObjects = true;
    bool zoomControl = true;
    bool builtInErrorPage = true;
    bool browserAcceleratorKeys = true;
};

// Any settings method that is not overridden below is left to the
// Unimplemented_ICoreWebView2Settings3 base.
class Settings final : public ComObject<Settings, Unimplemented_ICoreWebView2Settings3> {
public:
    // Takes the block by value and moves it in, so the caller's pointer is copied once. The block
    // must not be null, because every accessor dereferences it without a check.
    explicit Settings(std::shared_ptr<SettingValues> shared) : values(std::move(shared)) {}
    // Not virtual and not a COM method; it only reports whether an IID matches, and takes no
    // reference.
    bool Offers(REFIID iid) const;
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
    // This last pair belongs to ICoreWebView2Settings3, and the pairs above it come from the first
    // settings interface.
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;

private:
    // Shared with the view: the app may hold either longer than the other.
    std::shared_ptr<SettingValues> values;
};

} // namespace Tarnwick::WebView2Standin
