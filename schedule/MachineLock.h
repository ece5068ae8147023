#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace Tarnwick::Schedule {

class FileLock;

// One run per machine at a time: the window's series, `tarnwick-cli take` and scheduled runs
// take the machine's lock (a file per machine UUID in the data folder's "locks" folder) and hold
// it until they end. A process that ends in any way releases it.
class MachineLock {
public:
    MachineLock(MachineLock&&) noexcept;
    MachineLock& operator=(MachineLock&&) noexcept;
    ~MachineLock();

private:
    friend struct MachineLockAcquirer;
    explicit MachineLock(std::unique_ptr<FileLock> file);
    std::unique_ptr<FileLock> file;
};

// The lock is held by another run: what that run wrote about itself ("tarnwick-cli take (pid
// 4242) since 2026-12-18T02:30:00+01:00"), or that it said nothing.
struct MachineLockHeld {
    std::string holder;
};
// The lock could not be taken for another reason (the folder cannot be written): why.
struct MachineLockFailed {
    std::string reason;
};

using MachineLockResult = std::variant<MachineLock, MachineLockHeld, MachineLockFailed>;

// Takes the lock of the machine with `machineUuid`, describing this run as `holder` (the pid and
// the time are added), waiting up to `wait` while another run holds it. `stopWaiting` is asked
// between tries (about 4 times a second); true ends the wait as if it had run out.
MachineLockResult AcquireMachineLock(const std::string& machineUuid, const std::string& holder,
                                     std::chrono::milliseconds wait,
                                     const std::function<bool()>& stopWaiting = {});

} // namespace Tarnwick::Schedule
