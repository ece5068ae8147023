/*
 * Takes the lock of one machine: a file named after the machine's UUID in the data folder's
 * "locks" folder, tried every 250 ms until it is taken, the wait runs out or the caller says stop.
 * On success the run's description is written into the file and the open FileLock is moved into a
 * MachineLock, which holds the lock for as long as it lives. Otherwise the result carries what the
 * holder wrote or why the file could not be opened.
 */
#include "schedule/MachineLock.h"

#include "schedule/FileLock.h"
#include "schedule/SchedulePlatform.h"
#include "support/AppDataPath.h"
#include "support/AppPaths.h"
#include "support/FileSystem.h"
#include "support/LocalTime.h"
#include "vm/Uuid.h"

#include <thread>

namespace Tarnwick::Schedule {

MachineLock::MachineLock(std::unique_ptr<FileLock> lockFile) : file(std::move(lockFile)) {}
// Defaulted here rather than in the header because FileLock is only declared there, and a
// unique_ptr's move assignment and destruction need the complete type.
MachineLock::MachineLock(MachineLock&&) noexcept = default;
MachineLock& MachineLock::operator=(MachineLock&&) noexcept = default;
MachineLock::~MachineLock() = default;

struct MachineLockAcquirer {
    static MachineLock Make(std::unique_ptr<FileLock> file) { return MachineLock(std::move(file)); }
};

MachineLockResult AcquireMachineLock(const std::string& machineUuid, const std::string& holder,
                                     std::chrono::milliseconds wait,
                                     const std::function<bool()>& stopWaiting) {
    // The file's name comes from the UUID alone, so no machine name can reach a path.
    if (!Vm::IsUuid(machineUuid))
        return MachineLockFailed{"\"" + machineUuid + "\" is no machine UUID"};
    PathString folder;
    if (!GetAppDataPath(folder, true, true))
        return MachineLockFailed{"the data folder cannot be found or made"};
    folder += TARNWICK_PATH("locks");
    if (!CreateFullDirectory(folder, true))
        return MachineLockFailed{"the folder of machine locks cannot be made"};
    const PathString path = folder + PathSeparator + Platform::PathFromText(machineUuid + ".lock");
    std::string error;
    std::unique_ptr<FileLock> file = FileLock::Open(path, error);
    if (!file)
        return MachineLockFailed{"the machine's lock file cannot be opened: " + error};
    // A zero wait still makes one try: the deadline is already reached, so a first failure reports
    // the holder at once.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!file->TryLock()) {
        if (std::chrono::steady_clock::now() >= deadline || (stopWaiting && stopWaiting())) {
            std::string other = file->ReadHolder();
            if (other.empty())
                other = "another run, which did not say what it is";
            return MachineLockHeld{other};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    file->WriteHolder(holder + " (process " + std::to_string(Platform::CurrentProcessId()) +
                      ") since " + IsoLocalTime(std::time(nullptr)));
    return MachineLockAcquirer::Make(std::move(file));
}

} // namespace Tarnwick::Schedule
