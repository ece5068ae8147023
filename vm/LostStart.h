#pragma once

// A program's start can fail before the program has run any of its code: Wine now and then loses
// a new process during its own start-up (the process ends before it reports itself started) and
// answers ERROR_INTERNAL_ERROR. Nothing of such a start ran, so it is tried again, a few times; no
// command runs twice. Any other failure is reported at once.

namespace Tarnwick::Vm {

inline constexpr int MaxStartAttempts = 3;

// `start` answers 0 or the system's error code; `wasLost` tells which codes are lost starts.
template <typename Start, typename WasLost>
auto StartRetryingLostStarts(Start&& start, WasLost&& wasLost) {
    auto error = start();
    for (int attempt = 1; error != 0 && wasLost(error) && attempt < MaxStartAttempts; ++attempt)
        error = start();
    return error;
}

} // namespace Tarnwick::Vm
