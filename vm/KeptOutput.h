#pragma once

// What a run keeps of its child's output: every byte up to a limit; past it nothing more, and
// the run is too long (a child that floods its pipe gives no result to judge).

#include <cstddef>
#include <string>
#include <utility>

namespace Tarnwick::Vm::Platform {

class KeptOutput {
public:
    void Append(const char* bytes, std::size_t count, std::size_t limit) {
        if (tooLong)
            return;
        if (kept.size() + count > limit) {
            tooLong = true;
            std::string().swap(kept);
            return;
        }
        kept.append(bytes, count);
    }
    bool TooLong() const { return tooLong; }
    // Hands over what was kept and starts empty.
    std::string Take() {
        std::string taken = std::move(kept);
        kept.clear();
        return taken;
    }

private:
    std::string kept;
    bool tooLong = false;
};

} // namespace Tarnwick::Vm::Platform
