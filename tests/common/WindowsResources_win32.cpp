#include "common/WindowsResources.h"

namespace Tarnwick::Testing {

std::string ResourceText(HMODULE module, LPCWSTR type, LPCWSTR name) {
    const HRSRC found = ::FindResourceW(module, name, type);
    if (found == nullptr)
        return {};
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return bytes == nullptr ? std::string() : std::string(bytes, ::SizeofResource(module, found));
}

std::vector<char> VersionInfoOf(const std::wstring& path) {
    DWORD ignored = 0;
    std::vector<char> info(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (info.empty() ||
        !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()))
        return {};
    return info;
}

std::wstring VersionString(std::vector<char>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr)
        return {};
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

} // namespace Tarnwick::Testing
