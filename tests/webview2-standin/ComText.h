#pragma once

#include <cstring>
#include <string>
#include <windows.h>

namespace Tarnwick::WebView2Standin {

// A string result as COM hands it out: a copy the caller frees with CoTaskMemFree.
inline HRESULT CopyOut(const std::wstring& text, LPWSTR* result) {
    if (!result)
        return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *result = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!*result)
        return E_OUTOFMEMORY;
    std::memcpy(*result, text.c_str(), bytes);
    return S_OK;
}

} // namespace Tarnwick::WebView2Standin
