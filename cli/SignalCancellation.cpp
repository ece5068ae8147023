#include "cli/SignalCancellation.h"

#include <algorithm>
#include <climits>

namespace Tarnwick::Cli {

bool SignalCancellation::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!Requested()) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return false;
        // Rounded up, so the wait never ends a little before the deadline.
        const auto milliseconds = ceil<std::chrono::milliseconds>(left).count();
        SleepUntilWoken(static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, INT_MAX)));
    }
    return true;
}

} // namespace Tarnwick::Cli
