/*
 * Passes a document's error report to ReportError and catches any exception, so none leaves this
 * noexcept function.
 */
#include "app/ErrorAlert.h"

#include "support/ErrorReporter.h"

namespace Tarnwick::App {

bool ErrorAlert(const Engine::Value& errorId, const Engine::Value& message) noexcept {
    try {
        return ReportError(errorId.ToInt(), message.ToString());
    } catch (...) {
        return false;
    }
}

} // namespace Tarnwick::App
