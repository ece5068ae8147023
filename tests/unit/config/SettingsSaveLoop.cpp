// Saves two different records in turn until it is killed. After the first save it writes one
// byte to standard output, so that a test knows saving is under way.

#include "SaveLoopRecords.h"
#include "common/DataFolder.h"
#include "config/SettingsWriter.h"
#include "support/MainThread.h"

#include <cstdio>
#include <thread>

int main() {
    using namespace Tarnwick;
    MainThreadId = std::this_thread::get_id();
    Testing::AdoptParentDataFolder();
    AppConfig::AppConfig first, second;
    Testing::ApplySaveLoopRecord(first, false);
    Testing::ApplySaveLoopRecord(second, true);
    for (unsigned long round = 0;; ++round) {
        if (!AppConfig::WriteAppConfig(round % 2 == 0 ? &second : &first, false))
            return 1;
        if (round == 0 && (std::fputc('s', stdout) == EOF || std::fflush(stdout) != 0))
            return 2;
    }
}
