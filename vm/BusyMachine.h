#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Vm {

// VirtualBox's error codes for a machine that is busy rather than broken, as VBoxManage prints
// them in its "Details: code NAME (0x...)" line, which never changes with the language:
// - VBOX_E_INVALID_OBJECT_STATE (0x80bb0007): the machine "is already locked by a session (or
//   being locked or unlocked)": the VirtualBox Manager or a backup tool holds it;
// - VBOX_E_INVALID_VM_STATE (0x80bb0002): it "is changing the state" (starting, stopping,
//   saving, another snapshot under way).
inline constexpr std::array<std::string_view, 2> BusyMachineErrorCodes{
    "VBOX_E_INVALID_OBJECT_STATE", "VBOX_E_INVALID_VM_STATE"};

// Whether a failed take or delete found the machine busy: one of its lines is VirtualBox's
// Details line naming a busy code, and no line begins the progress text ("0%"). The second
// condition keeps out failures of an operation that had begun (VirtualBox's depth limit, a
// delete that fails part-way report VBOX_E_INVALID_OBJECT_STATE through the progress): those
// fail the same way however often they are tried.
bool IsMachineBusyFailure(std::string_view failureText);

// How long a series waits before trying a busy machine again: before the first, second and
// third retry. A take or delete is given up after the third.
inline constexpr std::array<std::chrono::seconds, 3> BusyRetryWaits{
    std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(20)};

// The status line while waiting: "Machine busy, trying again in 10 s (2 of 3)".
std::string BusyRetryText(std::chrono::seconds wait, int retry);

// The next wait of a take or delete that found the machine busy, `retriesDone` retries into
// it: how long to wait (each second of BusyRetryWaits lasting `secondLength`, a second in use;
// tests shorten it) and the status line meanwhile. None when the retries are used up, or when
// the wait would end after `timeLeft`, the time to the next snapshot's deadline (none: the
// series has no next snapshot). Both fronts decide by it, so they wait alike.
struct BusyRetry {
    std::chrono::milliseconds wait;
    std::string statusText;
};
std::optional<BusyRetry> NextBusyRetry(int retriesDone,
                                       std::optional<std::chrono::milliseconds> timeLeft,
                                       std::chrono::milliseconds secondLength);

} // namespace Tarnwick::Vm
