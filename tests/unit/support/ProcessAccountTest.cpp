// What the system answers about this process's account, where the test can know the truth.

#include "support/ProcessAccount.h"

#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

std::string Shown(const std::optional<std::string>& user) {
    return user ? "\"" + *user + "\"" : "none";
}

// sudo's word counts only for root, and only where no login uid says who logged in: an
// inherited SUDO_USER says nothing about a process that runs as its user again.
TEST(ProcessAccount, SudoNamesTheSessionsUserOnlyForRootWithoutALoginUid) {
    if (OnWindows)
        GTEST_SKIP() << "sudo and the login uid are POSIX's";
    const ScopedEnv unset("SUDO_USER", nullptr);
    const ProcessAccount plain = CurrentProcessAccount();
    EXPECT_FALSE(plain.user.empty());
    EXPECT_EQ(plain.service, ServiceAccount::None);
    EXPECT_EQ(plain.elevation, Elevation::Unknown);
    const bool rootWithoutLoginUid = plain.user == "root" && !plain.sessionUser;
    {
        const ScopedEnv sudo("SUDO_USER", "alice");
        const std::optional<std::string> sessionUser = CurrentProcessAccount().sessionUser;
        if (rootWithoutLoginUid)
            EXPECT_EQ(sessionUser, std::optional<std::string>("alice"));
        else
            EXPECT_EQ(sessionUser, plain.sessionUser) << "running as " << plain.user;
    }
    const ScopedEnv empty("SUDO_USER", "");
    EXPECT_EQ(CurrentProcessAccount().sessionUser, plain.sessionUser);
}

const char* Named(Elevation elevation) {
    return elevation == Elevation::Elevated ? "elevated"
           : elevation == Elevation::Normal ? "normal"
                                            : "unknown";
}

// Wine runs every program as the Unix user, signed in to its one session (Wine 8 gives every
// token the full type of an administrator's, with a limited linked token, and has no desktop
// shell window to compare it with).
TEST(ProcessAccount, UnderWineTheSessionsOwnUserRunsIt) {
    if (!UnderWine())
        GTEST_SKIP() << "what Windows answers depends on how the tests were started";
    const ProcessAccount account = CurrentProcessAccount();
    EXPECT_FALSE(account.user.empty());
    EXPECT_EQ(Shown(account.sessionUser), Shown(account.user));
    EXPECT_EQ(account.service, ServiceAccount::None);
    RecordProperty("token", Named(account.elevation));
    RecordProperty("desktop_token", Named(account.desktopElevation));
}

} // namespace
