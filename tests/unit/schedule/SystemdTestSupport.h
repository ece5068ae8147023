#pragma once

// What the systemd tests share: running a program, a bound socket where the user manager's would
// be, a time zone for the test's process and its children, and the systemctl stand-in.

#include "common/TempFolder.h"
#include "support/PosixHandles.h"

#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// A folder name with what systemd's quoting must carry through: spaces, "%" and a specifier, "$"
// and variables, a command substitution, a semicolon and letters beyond ASCII. (systemd starts no
// program whose path holds a quote or a backslash.)
inline const std::string AwkwardFolderName = "Tarn wick 100% %h $HOME ${HOME} `id` ; \xC3\x9C"
                                             "ber";

// For the shell and cron, which take everything but a line break: quotes of both kinds and
// backslashes too (one before a "%", two together, one before a quote, one at the end).
inline const std::string AwkwardShellFolderName =
    AwkwardFolderName + " \"quoted\" it's back\\slash \\% \\\\ \\' end\\";

struct ProgramRun {
    int exitCode = 0;
    std::string output; // standard output and standard error together
};

// Runs argv (argv[0] an absolute path) as a child process, no shell; throws when it cannot run.
ProgramRun RunProgram(const std::vector<std::string>& argv);

// The first executable `name` in PATH's folders; none when there is none.
std::optional<std::string> FindProgram(const std::string& name);

// Writes an executable shell script (mode 0755).
void WriteScript(const std::string& path, const std::string& text);

// An AF_UNIX socket bound and listening at `path` (its folders are made), as the user manager's
// $XDG_RUNTIME_DIR/systemd/private is; the file stays after the socket is closed.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path);

private:
    UniqueFd socket;
};

// The process's local time zone (TZ) for its lifetime: this process's time functions and the
// programs it starts.
class LocalZone {
public:
    explicit LocalZone(const char* zone);
    ~LocalZone();
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::optional<ScopedEnv> tz;
};

// A stand-in for systemctl, first on PATH: it records each call's arguments and does to the unit
// folder what `systemctl --user` does (enable links a timer into timers.target.wants, disable
// unlinks it, is-enabled reads the link), and refuses what systemctl refuses: a call without
// --user, any call when $XDG_RUNTIME_DIR/systemd/private is no socket, enable or disable of a unit
// with no file in the folder, starting a timer whose service has no file, unknown verbs.
class SystemctlStandin {
public:
    // Installs the stand-in into `folder`/bin and its record into `folder`/systemctl; PATH,
    // XDG_CONFIG_HOME (`folder`/config) and the stand-in's record folder are set for its lifetime.
    explicit SystemctlStandin(const TempFolder& folder);

    // The arguments of each call so far, one line per call ("--user daemon-reload").
    std::vector<std::string> Calls() const;
    // The next call of `verb` does its work and then fails with `exitCode`, printing `output`.
    void FailNext(const std::string& verb, int exitCode, const std::string& output) const;

    std::string ProgramPath() const { return bin + "/systemctl"; }
    std::string UnitFolder() const { return config + "/systemd/user"; }
    std::string WantsLink(const std::string& unit) const {
        return UnitFolder() + "/timers.target.wants/" + unit;
    }

private:
    std::string bin;
    std::string config;
    std::string record;
    ScopedEnv path;
    ScopedEnv configHome;
    ScopedEnv recordFolder;
};

} // namespace Tarnwick::Testing
