#include "SystemdTestSupport.h"

#include "support/StringUtils.h"
#include "vm/ChildProcess.h"
#include "vm/CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace Tarnwick::Testing {
namespace {

// The stand-in. Its record: "calls" (one line per call), "fail-<verb>" (an exit code for the
// next call of the verb) and "fail-<verb>.output".
constexpr const char* StandinScript = R"(#!/bin/sh
record="$TARNWICK_SYSTEMCTL_RECORD"
printf '%s\n' "$*" >> "$record/calls"
if [ "$1" != --user ]; then
    echo "stand-in: only systemctl --user is served here" >&2
    exit 1
fi
shift
if [ ! -S "$XDG_RUNTIME_DIR/systemd/private" ]; then
    echo "Failed to connect to bus: No medium found" >&2
    exit 1
fi
if [ -n "$XDG_CONFIG_HOME" ]; then
    folder="$XDG_CONFIG_HOME/systemd/user"
else
    folder="$HOME/.config/systemd/user"
fi
verb="$1"
[ $# -gt 0 ] && shift
fault() {
    if [ -f "$record/fail-$verb" ]; then
        code=$(cat "$record/fail-$verb")
        cat "$record/fail-$verb.output"
        rm -f "$record/fail-$verb" "$record/fail-$verb.output"
        exit "$code"
    fi
}
case "$verb" in
daemon-reload)
    if [ $# -ne 0 ]; then echo "Too many arguments." >&2; exit 1; fi
    fault
    exit 0 ;;
enable|disable)
    now=no
    if [ "$1" = --now ]; then now=yes; shift; fi
    if [ $# -eq 0 ]; then echo "Too few arguments." >&2; exit 1; fi
    for unit in "$@"; do
        if [ ! -f "$folder/$unit" ]; then
            echo "Failed to $verb unit: Unit file $unit does not exist." >&2
            exit 1
        fi
    done
    for unit in "$@"; do
        if [ "$verb" = disable ]; then
            rm -f "$folder/timers.target.wants/$unit"
        elif grep -qx 'WantedBy=timers.target' "$folder/$unit"; then
            mkdir -p "$folder/timers.target.wants"
            ln -sf "$folder/$unit" "$folder/timers.target.wants/$unit"
        else
            echo "The unit files have no installation config (WantedBy=, RequiredBy=, Also=," >&2
            echo "Alias= settings in the [Install] section, and DefaultInstance= for template" >&2
            echo "units). This means they are not meant to be enabled using systemctl." >&2
        fi
        service="${unit%.timer}.service"
        if [ "$verb" = enable ] && [ $now = yes ] && [ "$service" != "$unit.service" ] &&
           [ ! -f "$folder/$service" ]; then
            echo "Failed to start $unit: Unit $service not found." >&2
            exit 5
        fi
    done
    fault
    exit 0 ;;
is-enabled)
    if [ "$1" = --quiet ]; then shift; fi
    if [ $# -eq 0 ]; then echo "Too few arguments." >&2; exit 1; fi
    # As systemctl: 0 when any of the units is enabled.
    result=1
    for unit in "$@"; do
        if [ -f "$folder/$unit" ] && [ -L "$folder/timers.target.wants/$unit" ]; then result=0; fi
    done
    fault
    exit $result ;;
*)
    echo "Unknown command verb '$verb'." >&2
    exit 1 ;;
esac
)";

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv)
        line += (line.empty() ? "" : " ") + Vm::CommandLine::QuoteArgument(argument);
    Vm::ChildProcess child(line, 60);
    // Only a failure to start throws. A program that ran and exited non-zero returns normally with
    // its exit code and combined output.
    if (!child.ExecuteProc())
        throw std::runtime_error("could not run " + line);
    return {child.GetProcExitCode(), child.GetOutput()};
}

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // If PATH is unset, "/usr/bin:/bin" is searched.
    const std::string entries = path ? path : "/usr/bin:/bin";
    std::error_code ignored;
    // The <= visits the entry after the last colon. For "/a:/b" the starts are 0 and 3, then start
    // becomes 6 and the loop ends.
    for (std::size_t start = 0; start <= entries.size();) {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        const std::string candidate = entries.substr(start, end - start) + "/" + name;
        start = end + 1;
        // A relative entry such as "bin" gives "bin/name" and is skipped. A hit must be a regular
        // file this process may execute.
        if (candidate.front() == '/' && std::filesystem::is_regular_file(candidate, ignored) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

void WriteScript(const std::string& path, const std::string& text) {
    WriteFileBytes(path, text);
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

ListeningSocket::ListeningSocket(const std::string& path)
    : socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a path of sizeof sun_path bytes or
    // more is refused.
    if (!socket.Valid() || path.size() >= sizeof address.sun_path)
        throw std::runtime_error("no socket for " + path);
    // path.size() + 1 copies the terminating NUL too.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.Get(), 1) != 0)
        throw std::runtime_error("could not bind " + path);
}

LocalZone::LocalZone(const char* zone) {
    // tzset makes this process's time functions reread TZ. Children see the new zone through the
    // environment.
    tz.emplace("TZ", zone);
    ::tzset();
}

LocalZone::~LocalZone() {
    // The previous TZ is restored first, then tzset rereads it. The other order would leave the
    // test's zone in effect.
    tz.reset();
    ::tzset();
}

SystemctlStandin::SystemctlStandin(const TempFolder& folder)
    : bin(folder / "bin"), config(folder / "config"), record(folder / "systemctl"),
      path("PATH", (bin + ":/usr/bin:/bin").c_str()), configHome("XDG_CONFIG_HOME", config.c_str()),
      recordFolder("TARNWICK_SYSTEMCTL_RECORD", record.c_str()) {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(record);
    WriteScript(ProgramPath(), StandinScript);
}

std::vector<std::string> SystemctlStandin::Calls() const {
    std::vector<std::string> calls;
    if (FileExists(record + "/calls"))
        SplitStrings(calls, ReadFileBytes(record + "/calls"));
    return calls;
}

// The script's fault() runs only after the verb's own checks and work. It prints the output to
// standard output, deletes both files and exits with the code, so each arming fails one call. A
// call refused earlier, such as enabling a unit with no file, leaves the arming in place.
void SystemctlStandin::FailNext(const std::string& verb, int exitCode,
                                const std::string& output) const {
    WriteFileBytes(record + "/fail-" + verb, std::to_string(exitCode));
    WriteFileBytes(record + "/fail-" + verb + ".output", output);
}

} // namespace Tarnwick::Testing
