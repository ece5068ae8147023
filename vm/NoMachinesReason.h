#pragma once

#include "support/ProcessAccount.h"
#include "vm/VmControl.h"

#include <string>
#include <string_view>

namespace Tarnwick::Vm {

// VirtualBox registers machines per user, so a program running as another account than the user
// signed in (SYSTEM, sudo's root, "Run as different user") sees none of that user's machines, and
// one elevated above the desktop ("Run as administrator") may not either. Why a list came back
// empty for `account`, and what to do, in one short text; empty when the account gives no such
// reason (or the facts to tell are missing). `otherAccountLaunchers` names how this system
// starts programs as another account (support's OtherAccountLaunchers).
std::string AccountNoMachinesReason(const ProcessAccount& account,
                                    std::string_view otherAccountLaunchers);

// The reason for this process's account, as the system answers now.
std::string ThisAccountNoMachinesReason();

// The reason for this process, when `machines` holds none at all; empty otherwise. Machines
// that VirtualBox lists but cannot read are this account's own: no reason then either.
std::string NoMachinesReason(const MachineList& machines);

// Whether a failed command found no object by the name it was given: VirtualBox's
// VBOX_E_OBJECT_NOT_FOUND in its Details line. Before anything of a series has been done, the
// object is the machine.
bool IsObjectNotFoundFailure(std::string_view failureText);

} // namespace Tarnwick::Vm
