#include "CliPlatform.h"

namespace Tarnwick::Testing {

// TestMain has given this test program a data folder of its own, and the environment carries it
// to the program; the fixture removes Error.log itself.
std::string ShareTheProgramsDataFolder() {
    return {};
}

// The test's own folder goes away with the test program.
void LeaveTheProgramsDataFolder() {}

std::string FromTextMode(const std::string& written) {
    return written;
}

} // namespace Tarnwick::Testing
