#include "vm/NoMachinesReason.h"

#include "vm/DetailsCode.h"

namespace Tarnwick::Vm {
namespace {

// The names Windows shows for its service accounts (Task Manager, the Services console).
std::string ServiceAccountName(ServiceAccount service) {
    switch (service) {
    case ServiceAccount::LocalSystem:
        return "SYSTEM";
    case ServiceAccount::LocalService:
        return "LOCAL SERVICE";
    case ServiceAccount::NetworkService:
        return "NETWORK SERVICE";
    case ServiceAccount::None:
        break;
    }
    return std::string();
}

} // namespace

std::string AccountNoMachinesReason(const ProcessAccount& account,
                                    std::string_view otherAccountLaunchers) {
    const bool someoneSignedIn = account.sessionUser && !account.sessionUser->empty();
    if (account.service != ServiceAccount::None) {
        const std::string service = ServiceAccountName(account.service);
        const std::string owner =
            someoneSignedIn ? *account.sessionUser : "the user whose machines they are";
        return "Tarnwick runs as " + service +
               ", but VirtualBox keeps each user's machines apart and has none for " + service +
               ": start Tarnwick as " + owner + ", not as a service or a task that runs as " +
               service + ".";
    }
    // Elevated only beside a desktop that is not: where the desktop runs elevated too, so do the
    // programs that registered the machines.
    const bool elevated =
        account.elevation == Elevation::Elevated && account.desktopElevation == Elevation::Normal;
    if (someoneSignedIn && !account.user.empty() &&
        !SameUserName(account.user, *account.sessionUser)) {
        return "Tarnwick runs as " + account.user + (elevated ? " (elevated)" : "") +
               ", but VirtualBox keeps each user's machines apart and " + *account.sessionUser +
               " is signed in here: start Tarnwick as " + *account.sessionUser + ", not with " +
               std::string(otherAccountLaunchers) + ".";
    }
    if (elevated)
        return "Tarnwick runs elevated (\"Run as administrator\"), and VirtualBox may not show an "
               "elevated program the machines registered from the desktop: start Tarnwick "
               "without \"Run as administrator\".";
    return std::string();
}

std::string ThisAccountNoMachinesReason() {
    return AccountNoMachinesReason(CurrentProcessAccount(), OtherAccountLaunchers);
}

std::string NoMachinesReason(const MachineList& machines) {
    if (!machines.names.empty() || !machines.inaccessible.empty())
        return std::string();
    return ThisAccountNoMachinesReason();
}

bool IsObjectNotFoundFailure(std::string_view failureText) {
    return NamesDetailsCode(failureText, "VBOX_E_OBJECT_NOT_FOUND");
}

} // namespace Tarnwick::Vm
