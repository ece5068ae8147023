#include "support/ProcessAccount.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace Tarnwick {
namespace {

std::optional<std::string> UserNameOf(uid_t uid) {
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return std::string(found->pw_name);
}

// The audit login uid: set once when a user logs in (pam_loginuid) and kept through sudo, su and
// pkexec. None when the system keeps none, or for processes no login started (services, a
// container's), which it marks with (uid_t)-1.
std::optional<uid_t> LoginUid() {
    std::ifstream file("/proc/self/loginuid");
    unsigned long long value = 0;
    if (!(file >> value) || value >= static_cast<uid_t>(-1))
        return std::nullopt;
    return static_cast<uid_t>(value);
}

std::optional<std::string> SessionUser() {
    if (const std::optional<uid_t> loginUid = LoginUid())
        return UserNameOf(*loginUid);
    // Without a login uid only sudo's word is left, and only root's process takes it: an
    // inherited SUDO_USER says nothing about a process that runs as its user again.
    const char* sudoUser = std::getenv("SUDO_USER");
    if (::geteuid() == 0 && sudoUser != nullptr && sudoUser[0] != '\0')
        return std::string(sudoUser);
    return std::nullopt;
}

} // namespace

const std::string_view OtherAccountLaunchers = "sudo or su";

ProcessAccount CurrentProcessAccount() {
    ProcessAccount account;
    account.user = UserNameOf(::geteuid()).value_or("");
    account.sessionUser = SessionUser();
    return account;
}

} // namespace Tarnwick
