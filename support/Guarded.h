#pragma once

#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"
#include "support/MainThread.h"

#include <exception>
#include <string>
#include <string_view>

namespace Tarnwick {

// "Exception in <<name>>." plus, when there is one, a blank line and the detail.
std::string FrameErrorMessage(std::string_view qualifiedName, const std::string* detail);

// Runs an operation's whole body under the three-clause rule that every guarded operation
// shares. Off the main thread the caught object travels on unchanged, so a worker receives the
// innermost text; on the main thread it is reported under the operation's ID and name, and the
// operation's failure value is returned.
template <class Result, class Body>
Result Guarded(const GuardedOperation& operation, Result failureValue, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        if (!IsMainThread())
            throw;
        const std::string detail = e.what();
        ReportError(operation.id, FrameErrorMessage(operation.name, &detail));
    } catch (const std::string& s) {
        if (!IsMainThread())
            throw;
        ReportError(operation.id, FrameErrorMessage(operation.name, &s));
    } catch (...) {
        if (!IsMainThread())
            throw;
        ReportError(operation.id, FrameErrorMessage(operation.name, nullptr));
    }
    return failureValue;
}

// The program raises its own errors as plain strings holding the message.
[[noreturn]] inline void Raise(std::string message) {
    throw std::move(message);
}

} // namespace Tarnwick
