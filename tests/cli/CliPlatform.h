#pragma once

// How the tests share tarnwick-cli's files and read its output on each system
// (CliPlatform_<os>.cpp).

#include <string>

namespace Tarnwick::Testing {

// Makes the test's data folder the one tarnwick-cli uses and clears it of Error.log and the
// settings file. POSIX: the test's own folder, which XDG_DATA_HOME carries to the program.
// Windows: a known folder cannot be moved for one process, so the program uses the profile's
// LocalAppData; the tests take that folder too and run one at a time. Returns why the tests must
// be skipped (a profile that is not a throwaway one), or nothing.
std::string ShareTheProgramsDataFolder();
// After a test: on Windows, leaves the profile's folder without the test's Error.log and
// settings file, as a damaged one would stop the next run of the program.
void LeaveTheProgramsDataFolder();

// tarnwick-cli's standard output or error as text: on Windows, written in text mode, every line
// ends with CR LF, read here as "\n" (a bare LF fails the test); a CR elsewhere stays.
std::string FromTextMode(const std::string& written);

} // namespace Tarnwick::Testing
