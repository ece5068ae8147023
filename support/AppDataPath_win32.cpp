#include "support/AppDataPath.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on
#include <memory>

namespace Tarnwick::Platform {

namespace {
// The folder text belongs to the caller, who frees it with CoTaskMemFree, after a failed query too.
struct CoTaskMemFreer {
    void operator()(wchar_t* text) const noexcept { ::CoTaskMemFree(text); }
};
} // namespace

std::optional<PathString> LocalAppDataFolder() {
    wchar_t* returned = nullptr;
    // KF_FLAG_CREATE: the system creates the folder itself when it is missing.
    const HRESULT result =
        ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &returned);
    const std::unique_ptr<wchar_t, CoTaskMemFreer> folder(returned);
    if (FAILED(result) || !folder)
        return std::nullopt;
    return PathString(folder.get());
}

} // namespace Tarnwick::Platform
