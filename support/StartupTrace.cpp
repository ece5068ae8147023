#include "support/StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace Tarnwick {
namespace {

bool TraceWanted() {
    static const bool wanted = std::getenv("TARNWICK_TRACE_STARTUP") != nullptr;
    return wanted;
}

} // namespace

void TraceStartup(const char* what, const char* detail) {
    if (!TraceWanted())
        return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id()) % 10000;
    std::fprintf(stderr, "startup %.1f %04zu %s%s%s\n", ms, thread, what, detail ? " " : "",
                 detail ? detail : "");
}

void TraceStartup(const char* what) {
    TraceStartup(what, nullptr);
}

} // namespace Tarnwick
