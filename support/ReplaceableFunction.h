#pragma once

#include <mutex>
#include <utility>

namespace Tarnwick {

// A process-wide seam: a function that the layer above installs (or a test replaces) and that
// any thread may fetch. Callers take a copy and call it outside the lock, so an installation
// that changes meanwhile never pulls the function away under a running call.
template <class Function> class ReplaceableFunction {
public:
    void Set(Function function) {
        std::lock_guard lock(mutex);
        current = std::move(function);
    }
    Function Get() const {
        std::lock_guard lock(mutex);
        return current;
    }

private:
    mutable std::mutex mutex;
    Function current;
};

} // namespace Tarnwick
