#pragma once

#include <mutex>
#include <utility>

namespace Tarnwick {

// A process-wide seam: a function or shared object that the layer above installs (or a test
// replaces) and that any thread may fetch. Callers take a copy and use it outside the lock, so an
// installation that changes meanwhile never pulls it away under a running call.
template <class T> class ReplaceableSlot {
public:
    void Set(T value) {
        std::lock_guard lock(mutex);
        current = std::move(value);
    }
    T Get() const {
        std::lock_guard lock(mutex);
        return current;
    }

private:
    mutable std::mutex mutex;
    T current;
};

} // namespace Tarnwick
