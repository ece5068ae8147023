// libFuzzer target: every input is read as the schedules file. A file the reader takes must
// write back to bytes that read as the same schedules and write again to the same bytes (the
// file is byte-stable); a file it refuses must say why and give no schedule. Anything else
// aborts, so libFuzzer keeps the input.

#include "schedule/SchedulesFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Tarnwick::Schedule;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SchedulesRead read = SchedulesFromXml(text);
    if (read.damage) {
        if (read.damage->empty() || !read.schedules.empty())
            std::abort();
        return 0;
    }
    const std::string written = SchedulesToXml(read.schedules);
    const SchedulesRead again = SchedulesFromXml(written);
    if (again.damage || again.schedules != read.schedules ||
        SchedulesToXml(again.schedules) != written)
        std::abort();
    return 0;
}
