#include "vm/BusyMachine.h"

#include "vm/DetailsCode.h"

#include <algorithm>

namespace Tarnwick::Vm {

bool IsMachineBusyFailure(std::string_view failureText) {
    bool busyCode = false;
    bool progressBegun = false;
    for (std::size_t start = 0; start <= failureText.size();) {
        std::size_t end = failureText.find('\n', start);
        if (end == std::string_view::npos)
            end = failureText.size();
        const std::string_view line = failureText.substr(start, end - start);
        const std::string_view code = DetailsCode(line);
        busyCode = busyCode || std::find(BusyMachineErrorCodes.begin(), BusyMachineErrorCodes.end(),
                                         code) != BusyMachineErrorCodes.end();
        progressBegun = progressBegun || line.starts_with("0%");
        start = end + 1;
    }
    return busyCode && !progressBegun;
}

std::string BusyRetryText(std::chrono::seconds wait, int retry) {
    return "Machine busy, trying again in " + std::to_string(wait.count()) + " s (" +
           std::to_string(retry) + " of " + std::to_string(BusyRetryWaits.size()) + ")";
}

std::optional<BusyRetry> NextBusyRetry(int retriesDone,
                                       std::optional<std::chrono::milliseconds> timeLeft,
                                       std::chrono::milliseconds secondLength) {
    if (retriesDone < 0 || retriesDone >= static_cast<int>(BusyRetryWaits.size()))
        return std::nullopt;
    const std::chrono::seconds seconds = BusyRetryWaits[static_cast<std::size_t>(retriesDone)];
    const std::chrono::milliseconds wait = seconds.count() * secondLength;
    if (timeLeft && wait > *timeLeft)
        return std::nullopt;
    return BusyRetry{wait, BusyRetryText(seconds, retriesDone + 1)};
}

} // namespace Tarnwick::Vm
