// Schedules as systemd user timers: a service and a timer per schedule in the user's unit folder,
// enabled and started through `systemctl --user`. Every run of systemctl is judged by its exit
// code alone; its words (which follow the user's language) only travel on to the user.

#include "config/AtomicFile.h"
#include "schedule/SystemJobs.h"
#include "schedule/SystemdUnits.h"
#include "support/FileSystem.h"
#include "support/ProcessAccount.h"
#include "vm/ChildProcess.h"
#include "vm/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Tarnwick::Schedule {
namespace {

// daemon-reload and enable --now wait for the manager; a healthy one answers within seconds.
constexpr std::int32_t SystemctlTimeoutSeconds = 30;
// A unit file of ours is a few hundred bytes; anything far larger is not one.
constexpr std::size_t UnitFileLimit = std::size_t{64} * 1024;

std::optional<std::string> AbsoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

// Where systemd looks for the user's own units (systemd.unit(5), "User Unit Search Path"):
// $XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user. A relative value is no base
// folder (XDG Base Directory: such values are ignored).
std::optional<std::string> UserUnitFolder() {
    if (const auto config = AbsoluteEnvironmentPath("XDG_CONFIG_HOME"))
        return *config + "/systemd/user";
    if (const auto home = AbsoluteEnvironmentPath("HOME"))
        return *home + "/.config/systemd/user";
    return std::nullopt;
}

// Whether a user manager serves this session: `systemctl --user` talks to it through the socket
// $XDG_RUNTIME_DIR/systemd/private. Decided by these facts, never by systemctl's messages.
bool UserManagerReachable() {
    const auto runtime = AbsoluteEnvironmentPath("XDG_RUNTIME_DIR");
    if (!runtime)
        return false;
    struct stat status {};
    return ::stat((*runtime + "/systemd/private").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode);
}

// The runner starts programs by path only, so systemctl is looked up on PATH here, as a shell
// would: the first executable regular file; relative entries are skipped.
std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string entries = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        const std::string folder = entries.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.front() != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// What a unit file of ours holds now: nothing, its bytes, or something that is not ours.
struct UnitFile {
    enum class State { Missing, Ours, Foreign } state = State::Missing;
    std::string bytes;
};

UnitFile ReadUnitFile(const std::string& path, const std::string& id) {
    const SmallFileRead read = ReadSmallRegularFile(path, UnitFileLimit);
    if (read.outcome == SmallFileRead::Outcome::Missing)
        return {};
    if (read.outcome == SmallFileRead::Outcome::Read &&
        read.bytes.starts_with(UnitMarkerLine(id) + "\n"))
        return {UnitFile::State::Ours, read.bytes};
    return {UnitFile::State::Foreign, {}};
}

// Removes a file (one that is not there is removed already): 0, or the system's error code.
int RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

// One run of `systemctl --user ...`: it ran (with its exit code and output) or could not be
// run or waited for (with the runner's words).
struct SystemctlRun {
    std::string command;
    bool ran = false;
    std::int32_t exitCode = 0;
    std::string output;

    bool Succeeded() const { return ran && exitCode == 0; }

    // "`systemctl --user enable --now x.timer` failed with exit code 1:\n<output>".
    std::string Failure() const {
        std::string text = "`" + command + "` ";
        std::string shown = output;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.pop_back();
        if (!ran)
            return text + "could not be run: " + shown;
        text += "failed with exit code " + std::to_string(exitCode);
        return shown.empty() ? text + " and no output." : text + ":\n" + shown;
    }
};

class SystemdJobs final : public SystemJobs {
public:
    void Install(const JobSpec& job) override;
    void Remove(const std::string& id) override;
    std::vector<InstalledJob> Installed() override;
    std::string Location() const override {
        return UserUnitFolder().value_or("~/.config/systemd/user");
    }

private:
    // The folder and systemctl, or JobFailure saying what is missing.
    static std::string RequireFolder();
    void RequireManager(const std::string& doing);
    SystemctlRun Systemctl(const std::vector<std::string>& arguments);

    std::string systemctl;
};

std::string SystemdJobs::RequireFolder() {
    const auto folder = UserUnitFolder();
    if (!folder)
        throw JobFailure("The systemd user unit folder is not known: neither XDG_CONFIG_HOME nor "
                         "HOME names an absolute folder. Run tarnwick-cli from the user's own "
                         "session.");
    return *folder;
}

std::string NoManagerText() {
    return "There is no systemd user manager for this account here (XDG_RUNTIME_DIR does not "
           "lead to its socket): this is a container, or an ssh or su session of an account "
           "without lingering.";
}

void SystemdJobs::RequireManager(const std::string& doing) {
    if (!UserManagerReachable())
        throw JobFailure(NoManagerText() + " " + doing);
    if (systemctl.empty()) {
        const auto found = FindOnPath("systemctl");
        if (!found)
            throw JobFailure("systemctl was not found on PATH; it is needed " + doing);
        systemctl = *found;
    }
}

SystemctlRun SystemdJobs::Systemctl(const std::vector<std::string>& arguments) {
    SystemctlRun run;
    run.command = "systemctl --user";
    std::string line =
        Vm::CommandLine::QuoteArgument(systemctl) + " " + Vm::CommandLine::QuoteArgument("--user");
    for (const std::string& argument : arguments) {
        run.command += " " + argument;
        line += " " + Vm::CommandLine::QuoteArgument(argument);
    }
    // The runner reports its failures on the main thread (and returns false) and raises them as
    // text elsewhere; either way they become this step's failure.
    Vm::ChildProcess child(line, SystemctlTimeoutSeconds);
    try {
        if (child.ExecuteProc()) {
            run.ran = true;
            run.exitCode = child.GetProcExitCode();
            run.output = child.GetOutput();
        } else {
            run.output = "it did not start or did not finish within " +
                         std::to_string(SystemctlTimeoutSeconds) +
                         " seconds (the error above is also in Error.log).";
        }
    } catch (const std::string& text) {
        run.output = text;
    }
    return run;
}

void SystemdJobs::Install(const JobSpec& job) {
    if (!IsScheduleId(job.id))
        throw JobFailure("\"" + job.id + "\" is not a schedule id (8 lower-case hex digits).");
    if (job.timeLimit.count() <= 0)
        throw JobFailure("A schedule's time limit must be at least one second.");
    std::string refusal;
    const std::optional<std::string> program = ExecStartProgram(job.program, refusal);
    if (!program)
        throw JobFailure(refusal);
    if (!UserManagerReachable()) {
        std::string user = CurrentProcessAccount().user;
        if (user.empty())
            user = "$USER";
        std::string text = NoManagerText() +
                           " Nothing was installed. Run `loginctl enable-linger " + user +
                           "` (or sign in to a desktop or console session) and add the schedule "
                           "again";
        if (const auto line = CronLine(job, CrontabShellQuote(job.program)))
            text += ", or run it from cron: add this line with `crontab -e`:\n" + *line;
        else
            text += ". cron reads its times in the local time zone, so it cannot run this UTC "
                    "schedule; a schedule in local time can be given to cron instead.";
        throw JobFailure(text);
    }
    RequireManager("to install the schedule.");
    const std::string folder = RequireFolder();
    if (!CreateFullDirectory(folder, true))
        throw JobFailure("The systemd user unit folder " + folder +
                         " could not be created. Check its parent folders' permissions.");

    const std::string servicePath = folder + "/" + ServiceUnitName(job.id);
    const std::string timerPath = folder + "/" + TimerUnitName(job.id);
    const UnitFile oldService = ReadUnitFile(servicePath, job.id);
    const UnitFile oldTimer = ReadUnitFile(timerPath, job.id);
    for (const auto& [old, path] : {std::pair(&oldService, &servicePath), {&oldTimer, &timerPath}})
        if (old->state == UnitFile::State::Foreign)
            throw JobFailure(*path + " exists and was not written by Tarnwick; it was left as it "
                                     "is. Move it away and add the schedule again.");

    // Puts back what was there before (the job being replaced, or nothing) and lets the manager
    // forget the new units, so that a failure leaves nothing of them behind.
    const auto failed = [&](const std::string& what, bool enableTried) {
        if (enableTried && oldTimer.state == UnitFile::State::Missing)
            Systemctl({"disable", "--now", TimerUnitName(job.id)});
        for (const auto& [old, path] :
             {std::pair(&oldService, &servicePath), {&oldTimer, &timerPath}}) {
            if (old->state == UnitFile::State::Ours)
                AppConfig::Platform::ReplaceFileAtomically(*path, old->bytes);
            else
                RemoveFile(*path);
        }
        Systemctl({"daemon-reload"});
        throw JobFailure("The schedule's systemd timer could not be installed: " + what +
                         "\nNothing of it was left behind" +
                         (oldTimer.state == UnitFile::State::Ours ? " (the job it was to replace "
                                                                    "is as it was)"
                                                                  : "") +
                         ". Check `systemctl --user status` and try again.");
    };

    if (!AppConfig::Platform::ReplaceFileAtomically(servicePath, SystemdServiceUnit(job, *program)))
        failed(servicePath + " could not be written.", false);
    if (!AppConfig::Platform::ReplaceFileAtomically(timerPath, SystemdTimerUnit(job)))
        failed(timerPath + " could not be written.", false);
    // The manager reads changed unit files only when told to.
    if (const SystemctlRun reload = Systemctl({"daemon-reload"}); !reload.Succeeded())
        failed(reload.Failure(), false);
    if (const SystemctlRun enable = Systemctl({"enable", "--now", TimerUnitName(job.id)});
        !enable.Succeeded())
        failed(enable.Failure(), true);
}

void SystemdJobs::Remove(const std::string& id) {
    if (!IsScheduleId(id))
        throw JobFailure("\"" + id + "\" is not a schedule id (8 lower-case hex digits).");
    const std::string folder = RequireFolder();
    const std::string servicePath = folder + "/" + ServiceUnitName(id);
    const std::string timerPath = folder + "/" + TimerUnitName(id);
    const bool serviceOurs = ReadUnitFile(servicePath, id).state == UnitFile::State::Ours;
    const bool timerOurs = ReadUnitFile(timerPath, id).state == UnitFile::State::Ours;
    // Files of the same name that are not ours are no job of ours, and stay.
    if (!serviceOurs && !timerOurs)
        return;
    RequireManager("to remove the schedule's timer. Remove it from a session of this account's "
                   "own, or delete " +
                   servicePath + " and " + timerPath + " yourself.");
    if (timerOurs) {
        // The timer only: a run under way is left to finish.
        if (const SystemctlRun disable = Systemctl({"disable", "--now", TimerUnitName(id)});
            !disable.Succeeded())
            throw JobFailure("The schedule's systemd timer could not be removed: " +
                             disable.Failure() + "\nIts files were kept; try again.");
    }
    for (const auto& [ours, path] : {std::pair(serviceOurs, &servicePath), {timerOurs, &timerPath}})
        if (const int removeError = ours ? RemoveFile(*path) : 0)
            throw JobFailure("The schedule's timer is stopped, but " + *path +
                             " could not be deleted: " +
                             std::error_code(removeError, std::generic_category()).message() + ".");
    if (const SystemctlRun reload = Systemctl({"daemon-reload"}); !reload.Succeeded())
        throw JobFailure("The schedule's timer is stopped and its files are deleted, but the "
                         "manager was not told: " +
                         reload.Failure() + "\nRun `systemctl --user daemon-reload`.");
}

std::vector<InstalledJob> SystemdJobs::Installed() {
    const std::string folder = RequireFolder();
    std::vector<std::string> ids;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = "tarnwick-";
        const std::string suffix = ".timer";
        if (name.size() != prefix.size() + 8 + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        const std::string id = name.substr(prefix.size(), 8);
        if (IsScheduleId(id) &&
            ReadUnitFile(folder + "/" + name, id).state == UnitFile::State::Ours)
            ids.push_back(id);
    }
    if (error && error != std::errc::no_such_file_or_directory)
        throw JobFailure("The systemd user unit folder " + folder +
                         " could not be read: " + error.message() + ".");
    std::vector<InstalledJob> jobs;
    if (ids.empty())
        return jobs;
    RequireManager("to tell whether the schedules' timers are enabled.");
    for (const std::string& id : ids) {
        // One unit per call: with several, the exit code says only whether any is enabled.
        const SystemctlRun state = Systemctl({"is-enabled", "--quiet", TimerUnitName(id)});
        if (!state.ran)
            throw JobFailure("Whether the schedule's timer is enabled is not known: " +
                             state.Failure());
        jobs.push_back({id, state.exitCode == 0});
    }
    return jobs;
}

} // namespace

std::unique_ptr<SystemJobs> MakeSystemJobs() {
    return std::make_unique<SystemdJobs>();
}

} // namespace Tarnwick::Schedule
