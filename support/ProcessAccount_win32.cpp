#include "support/ProcessAccount.h"
#include "support/WindowsHandles.h"
#include "support/WindowsText.h"

#include <cstdint>
#include <memory>
#include <vector>
// clang-format off
#include <windows.h>
#include <wtsapi32.h>
// clang-format on

namespace Tarnwick {
namespace {

// WTSQuerySessionInformationW's text belongs to the caller, who frees it with WTSFreeMemory.
struct WtsMemoryFreer {
    void operator()(wchar_t* text) const noexcept { ::WTSFreeMemory(text); }
};

Elevation ElevationOf(HANDLE token) {
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size))
        return Elevation::Unknown;
    return type == TokenElevationTypeFull ? Elevation::Elevated : Elevation::Normal;
}

// The token of the desktop's shell (Explorer), whose level the user's own programs start at.
// Unknown without a shell window (a session without Explorer; Wine has none) or when its
// process is another user's and cannot be opened.
Elevation DesktopElevation() {
    const HWND shell = ::GetShellWindow();
    DWORD processId = 0;
    if (shell == nullptr || ::GetWindowThreadProcessId(shell, &processId) == 0 || processId == 0)
        return Elevation::Unknown;
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    HANDLE opened = nullptr;
    if (!process.Valid() || !::OpenProcessToken(process.Get(), TOKEN_QUERY, &opened))
        return Elevation::Unknown;
    const UniqueHandle token(opened);
    return ElevationOf(token.Get());
}

ServiceAccount ServiceAccountOf(PSID sid) {
    if (::IsWellKnownSid(sid, WinLocalSystemSid))
        return ServiceAccount::LocalSystem;
    if (::IsWellKnownSid(sid, WinLocalServiceSid))
        return ServiceAccount::LocalService;
    if (::IsWellKnownSid(sid, WinNetworkServiceSid))
        return ServiceAccount::NetworkService;
    return ServiceAccount::None;
}

// The account's name without its domain, as WTSUserName gives the session's; empty when the
// system cannot name it.
std::string UserNameOf(PSID sid) {
    DWORD nameLength = 0;
    DWORD domainLength = 0;
    SID_NAME_USE use{};
    ::LookupAccountSidW(nullptr, sid, nullptr, &nameLength, nullptr, &domainLength, &use);
    if (nameLength == 0)
        return std::string();
    std::wstring name(nameLength, L'\0');
    std::wstring domain(domainLength + 1, L'\0');
    if (!::LookupAccountSidW(nullptr, sid, name.data(), &nameLength, domain.data(), &domainLength,
                             &use))
        return std::string();
    return WideToNarrow(name);
}

void ReadOwnToken(ProcessAccount& account) {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened))
        return;
    const UniqueHandle token(opened);
    account.elevation = ElevationOf(token.Get());
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return;
    // TOKEN_USER holds a pointer: the buffer is allocated with the alignment that needs.
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return;
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    account.service = ServiceAccountOf(sid);
    account.user = UserNameOf(sid);
}

// The user signed in to this process's session; for a process in session 0, where services run
// and nobody signs in, the console session's.
std::optional<std::string> SessionUser() {
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session))
        return std::nullopt;
    if (session == 0)
        session = ::WTSGetActiveConsoleSessionId();
    if (session == 0xFFFFFFFF) // no session is attached to the console
        return std::string();
    wchar_t* returned = nullptr;
    DWORD bytes = 0;
    const BOOL queried = ::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session,
                                                       WTSUserName, &returned, &bytes);
    const std::unique_ptr<wchar_t, WtsMemoryFreer> user(returned);
    if (!queried || !user)
        return std::nullopt;
    return WideToNarrow(user.get());
}

} // namespace

const std::string_view OtherAccountLaunchers =
    "\"Run as administrator\" or \"Run as different user\"";

ProcessAccount CurrentProcessAccount() {
    ProcessAccount account;
    ReadOwnToken(account);
    account.desktopElevation = DesktopElevation();
    account.sessionUser = SessionUser();
    return account;
}

} // namespace Tarnwick
