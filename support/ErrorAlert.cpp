#include "support/ErrorAlert.h"

#include "support/ErrorReporter.h"

namespace Tarnwick {

bool ErrorAlert(Engine::Value errorId, Engine::Value message) noexcept {
    try {
        return ReportError(errorId.ToInt(), message.ToString());
    } catch (...) {
        return false;
    }
}

} // namespace Tarnwick
