#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick {

// The accounts Windows runs services as; none of them is a person's.
enum class ServiceAccount { None, LocalSystem, LocalService, NetworkService };

// A process token's standing under Windows' User Account Control: elevated is the full token of
// an administrator whose desktop runs with the limited one ("Run as administrator"); a token
// without that split (a standard user, UAC off) is normal. Unknown where the system cannot say
// (and on POSIX, which has no such thing).
enum class Elevation { Unknown, Normal, Elevated };

// Who this process runs as, beside the user signed in to its session: what decides whose
// per-user data (VirtualBox's machines among them) the programs it starts see. A fact the
// system does not give is empty or Unknown, and nothing is concluded from it.
struct ProcessAccount {
    // The account's user name, without a domain; empty when unknown.
    std::string user;
    ServiceAccount service = ServiceAccount::None;
    Elevation elevation = Elevation::Unknown;
    // The desktop shell's token (Windows): what the user's own programs run with.
    Elevation desktopElevation = Elevation::Unknown;
    // The user signed in to this process's session (Windows: its own session's, or the console
    // session's when it runs in the services' session 0; POSIX: the login session's, from the
    // audit login uid, or sudo's invoking user for root when the system keeps no login uid). None
    // when unknown; empty when nobody is signed in.
    std::optional<std::string> sessionUser;
};

// This process's account, as the system answers now.
ProcessAccount CurrentProcessAccount();

// How users of this system start a program as another account, naming what to avoid:
// "\"Run as administrator\" or \"Run as different user\"" on Windows, "sudo or su" on POSIX.
extern const std::string_view OtherAccountLaunchers;

// Whether two user names name the same user, as the system compares them (ASCII letters in any
// case: Windows' names are case-insensitive, and two POSIX users whose names differ only in case
// are not worth telling apart here).
bool SameUserName(std::string_view first, std::string_view second);

} // namespace Tarnwick
