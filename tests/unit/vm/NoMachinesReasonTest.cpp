// Why an empty machine list may be the account's doing: the reason for each situation, from the
// account's facts as the system gives them (Windows' token and session, POSIX's login uid).

#include "vm/NoMachinesReason.h"

#include "common/TestPlatform.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Vm;

namespace {

constexpr std::string_view WindowsLaunchers =
    "\"Run as administrator\" or \"Run as different user\"";
constexpr std::string_view PosixLaunchers = "sudo or su";

ProcessAccount Account(std::string user, std::optional<std::string> sessionUser,
                       Elevation elevation = Elevation::Unknown,
                       Elevation desktopElevation = Elevation::Unknown,
                       ServiceAccount service = ServiceAccount::None) {
    ProcessAccount account;
    account.user = std::move(user);
    account.sessionUser = std::move(sessionUser);
    account.elevation = elevation;
    account.desktopElevation = desktopElevation;
    account.service = service;
    return account;
}

TEST(NoMachinesReason, NamesTheAccountItRunsAsAndWhoToRunAsInstead) {
    using E = Elevation;
    using S = ServiceAccount;
    const std::string elevatedText =
        "Tarnwick runs elevated (\"Run as administrator\"), and VirtualBox may not show an "
        "elevated program the machines registered from the desktop: start Tarnwick without \"Run "
        "as administrator\".";
    const struct Case {
        const char* situation;
        ProcessAccount account;
        std::string_view launchers;
        std::string reason;
    } cases[] = {
        // The desktop's user, as the user's own programs run: nothing to say.
        {"Windows, the desktop's user, UAC's limited token",
         Account("alice", "alice", E::Normal, E::Normal), WindowsLaunchers, ""},
        {"the same name in another case", Account("Alice", "ALICE", E::Normal, E::Normal),
         WindowsLaunchers, ""},
        {"POSIX, the login's user", Account("alice", "alice"), PosixLaunchers, ""},
        {"root logged in as root", Account("root", "root"), PosixLaunchers, ""},
        // What the system could not tell decides nothing.
        {"nothing known", Account("", std::nullopt), WindowsLaunchers, ""},
        {"the session's user unknown", Account("bob", std::nullopt, E::Normal, E::Normal),
         WindowsLaunchers, ""},
        {"the own name unknown", Account("", "alice", E::Normal, E::Normal), WindowsLaunchers, ""},
        {"nobody signed in", Account("bob", "", E::Normal, E::Normal), WindowsLaunchers, ""},
        // Elevated: only beside a desktop that is not (Wine: every token full, no shell window).
        {"elevated, the desktop limited", Account("alice", "alice", E::Elevated, E::Normal),
         WindowsLaunchers, elevatedText},
        {"elevated, the desktop unknown (Wine)", Account("alice", "alice", E::Elevated, E::Unknown),
         WindowsLaunchers, ""},
        {"elevated, the desktop elevated too", Account("alice", "alice", E::Elevated, E::Elevated),
         WindowsLaunchers, ""},
        // Another account than the one signed in.
        {"Windows, run as a different user", Account("bob", "alice", E::Normal, E::Unknown),
         WindowsLaunchers,
         "Tarnwick runs as bob, but VirtualBox keeps each user's machines apart and alice is "
         "signed in here: start Tarnwick as alice, not with \"Run as administrator\" or \"Run as "
         "different user\"."},
        {"Windows, an administrator's account, elevated",
         Account("admin", "alice", E::Elevated, E::Normal), WindowsLaunchers,
         "Tarnwick runs as admin (elevated), but VirtualBox keeps each user's machines apart and "
         "alice is signed in here: start Tarnwick as alice, not with \"Run as administrator\" or "
         "\"Run as different user\"."},
        {"POSIX, root through sudo", Account("root", "alice"), PosixLaunchers,
         "Tarnwick runs as root, but VirtualBox keeps each user's machines apart and alice is "
         "signed in here: start Tarnwick as alice, not with sudo or su."},
        // Windows' service accounts have no machines of anybody's.
        {"SYSTEM, alice at the console",
         Account("SYSTEM", "alice", E::Elevated, E::Unknown, S::LocalSystem), WindowsLaunchers,
         "Tarnwick runs as SYSTEM, but VirtualBox keeps each user's machines apart and has none "
         "for SYSTEM: start Tarnwick as alice, not as a service or a task that runs as SYSTEM."},
        {"SYSTEM, nobody signed in", Account("SYSTEM", "", E::Unknown, E::Unknown, S::LocalSystem),
         WindowsLaunchers,
         "Tarnwick runs as SYSTEM, but VirtualBox keeps each user's machines apart and has none "
         "for SYSTEM: start Tarnwick as the user whose machines they are, not as a service or a "
         "task that runs as SYSTEM."},
        {"LocalService, its localised name unknown",
         Account("", std::nullopt, E::Unknown, E::Unknown, S::LocalService), WindowsLaunchers,
         "Tarnwick runs as LOCAL SERVICE, but VirtualBox keeps each user's machines apart and "
         "has none for LOCAL SERVICE: start Tarnwick as the user whose machines they are, not as "
         "a service or a task that runs as LOCAL SERVICE."},
        {"NetworkService",
         Account("NETZWERKDIENST", "alice", E::Normal, E::Normal, S::NetworkService),
         WindowsLaunchers,
         "Tarnwick runs as NETWORK SERVICE, but VirtualBox keeps each user's machines apart and "
         "has none for NETWORK SERVICE: start Tarnwick as alice, not as a service or a task that "
         "runs as NETWORK SERVICE."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountNoMachinesReason(c.account, c.launchers), c.reason) << c.situation;
}

// A list with machines in it, even only ones VirtualBox cannot read, is this account's own.
TEST(NoMachinesReason, OnlyAnEmptyListHasOne) {
    EXPECT_EQ(NoMachinesReason(MachineList{{"Build Box"}, {}, {}}), "");
    EXPECT_EQ(NoMachinesReason(MachineList{{}, {"{5c3a8a4e-2f0b-4a51-9d1e-0c6f1b2a3d4e}"}, {}}),
              "");
    EXPECT_EQ(NoMachinesReason(MachineList{}), ThisAccountNoMachinesReason());
}

TEST(NoMachinesReason, AnObjectNotFoundIsToldByVirtualBoxsCodeWhateverTheLanguage) {
    const struct {
        std::string output;
        bool notFound;
    } cases[] = {
        {"VBoxManage: error: Could not find a registered machine named 'Nope'\n"
         "VBoxManage: error: Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
         "VirtualBoxWrap, interface IVirtualBox, callee nsISupports\n"
         "VBoxManage: error: Context: \"FindMachine(Bstr(a->argv[0]).raw(), "
         "machine.asOutParam())\" at line 1 of file VBoxManageSnapshot.cpp\n",
         true},
        {"VBoxManage: error: \xD0\x9D\xD0\xB5 "
         "\xD1\x83\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xBE\xD1\x81\xD1\x8C\r\n"
         "VBoxManage: error: Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
         "VirtualBoxWrap\r\n",
         true},
        // A busy machine, and the code's name where VirtualBox's Details line does not stand.
        {"VBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007), component "
         "SessionMachine\n",
         false},
        {"Could not find VBOX_E_OBJECT_NOT_FOUND in 'Details'\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsObjectNotFoundFailure(c.output), c.notFound) << c.output;
}

} // namespace

namespace {

// Wine's token claims elevation for every program; the list's reason must not.
TEST(NoMachinesReason, UnderWineThereIsNone) {
    if (!Tarnwick::Testing::UnderWine())
        GTEST_SKIP() << "what Windows answers depends on how the tests were started";
    EXPECT_EQ(ThisAccountNoMachinesReason(), "");
}

} // namespace
