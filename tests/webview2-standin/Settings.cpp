/*
 * Answers the WebView2 settings getters and setters by reading and writing one flag each in the
 * SettingValues block that the object shares with its view, so a change made here is seen by
 * anything else holding the same block. Each getter returns E_POINTER for a null out-pointer and
 * otherwise writes the flag as TRUE or FALSE. Each setter stores any nonzero BOOL as true and
 * returns S_OK. Offers names the three settings interface IDs the object answers to.
 */
#include "Settings.h"

namespace Tarnwick::WebView2Standin {

// Matches ICoreWebView2Settings through ICoreWebView2Settings3 and nothing else, so any other IID
// gives false here, including IUnknown and any later settings version.
bool Settings::Offers(REFIID iid) const {
    return IsEqualIID(iid, IID_ICoreWebView2Settings) ||
           IsEqualIID(iid, IID_ICoreWebView2Settings2) ||
           IsEqualIID(iid, IID_ICoreWebView2Settings3);
}

HRESULT Settings::get_IsScriptEnabled(BOOL* value) {
    // A null out-pointer is refused before values is touched, so nothing is written; every getter
    // below opens with the same check.
    if (!value)
        return E_POINTER;
    *value = values->scriptEnabled;
    return S_OK;
}
HRESULT Settings::put_IsScriptEnabled(BOOL value) {
    // Compared with FALSE rather than cast, so any nonzero BOOL (1, 2 or -1) is stored as true and
    // later read back as TRUE, which is 1. Every setter below does the same.
    values->scriptEnabled = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_IsWebMessageEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->webMessageEnabled;
    return S_OK;
}
HRESULT Settings::put_IsWebMessageEnabled(BOOL value) {
    values->webMessageEnabled = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_AreDefaultScriptDialogsEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->defaultScriptDialogs;
    return S_OK;
}
HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) {
    values->defaultScriptDialogs = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_IsStatusBarEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->statusBar;
    return S_OK;
}
HRESULT Settings::put_IsStatusBarEnabled(BOOL value) {
    values->statusBar = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_AreDevToolsEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->devTools;
    return S_OK;
}
HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
    values->devTools = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_AreDefaultContextMenusEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->defaultContextMenus;
    return S_OK;
}
HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) {
    values->defaultContextMenus = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_AreHostObjectsAllowed(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->hostObjects;
    return S_OK;
}
HRESULT Settings::put_AreHostObjectsAllowed(BOOL value) {
    values->hostObjects = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_IsZoomControlEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->zoomControl;
    return S_OK;
}
HRESULT Settings::put_IsZoomControlEnabled(BOOL value) {
    values->zoomControl = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_IsBuiltInErrorPageEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->builtInErrorPage;
    return S_OK;
}
HRESULT Settings::put_IsBuiltInErrorPageEnabled(BOOL value) {
    values->builtInErrorPage = value != FALSE;
    return S_OK;
}

HRESULT Settings::get_AreBrowserAcceleratorKeysEnabled(BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = values->browserAcceleratorKeys;
    return S_OK;
}
HRESULT Settings::put_AreBrowserAcceleratorKeysEnabled(BOOL value) {
    // The contract test clears this through ICoreWebView2Settings3 on a live view and then expects
    // F5 and Alt+Left to start no navigation. Because the block is shared, the change needs no
    // reopening of the view.
    values->browserAcceleratorKeys = value != FALSE;
    return S_OK;
}

} // namespace Tarnwick::WebView2Standin
