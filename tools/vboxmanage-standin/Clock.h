#pragma once

// Wall-clock time and waiting.
namespace VBoxManageStandin {

long long NowMs(); // milliseconds since the epoch
void SleepMs(long long milliseconds);
[[noreturn]] void SleepForever();

} // namespace VBoxManageStandin
