#include "CliPlatform.h"
#include "common/ErrorLog.h"
#include "common/TestPlatform.h"
#include "config/SettingKeys.h"
#include "support/AppDataPath.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace Tarnwick::Testing {

std::string ShareTheProgramsDataFolder() {
    if (!UnderWine())
        return "tarnwick-cli.exe keeps its files in the user's own LocalAppData, which these tests "
               "would change; they run under Wine, in a prefix of the build's own";
    SetAppDataBaseOverride(std::nullopt);
    LeaveTheProgramsDataFolder();
    return {};
}

void LeaveTheProgramsDataFolder() {
    // Also called after a skipped test: a real profile's files stay untouched.
    if (!UnderWine())
        return;
    PathString folder;
    if (GetAppDataPath(folder, true, true)) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(folder + AppConfig::ConfigFileName), ignored);
    }
    RemoveErrorLog();
}

std::string FromTextMode(const std::string& written) {
    std::string text;
    text.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n')
            continue;
        if (written[i] == '\n' && (i == 0 || written[i - 1] != '\r'))
            ADD_FAILURE() << "a line ends without CR LF at byte " << i << ": " << written;
        text.push_back(written[i]);
    }
    return text;
}

} // namespace Tarnwick::Testing
