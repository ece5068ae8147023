#include "Clock.h"

#include <chrono>
#include <thread>

namespace VBoxManageStandin {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SleepMs(long long milliseconds) {
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepForever() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace VBoxManageStandin
