#include "support/MainThread.h"

namespace Tarnwick {

std::thread::id MainThreadId;

bool IsMainThread() noexcept {
    return std::this_thread::get_id() == MainThreadId;
}

} // namespace Tarnwick
