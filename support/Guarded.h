#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Tarnwick {

bool ReportError(std::int32_t errorId, std::string message) noexcept;
bool IsMainThread() noexcept;

// "Exception in <<name>>." plus, when there is one, a blank line and the detail.
std::string FrameErrorMessage(std::string_view qualifiedName, const std::string* detail);

// Runs an operation's whole body under the three-clause rule that every guarded operation
// shares. Off the main thread the caught object travels on unchanged, so a worker receives the
// innermost text; on the main thread it is reported under the operation's ID and the
// operation's failure value is returned.
template <class Result, class Body>
Result Guarded(std::int32_t errorId, std::string_view qualifiedName, Result failureValue,
               Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        if (!IsMainThread())
            throw;
        const std::string detail = e.what();
        ReportError(errorId, FrameErrorMessage(qualifiedName, &detail));
    } catch (const std::string& s) {
        if (!IsMainThread())
            throw;
        ReportError(errorId, FrameErrorMessage(qualifiedName, &s));
    } catch (...) {
        if (!IsMainThread())
            throw;
        ReportError(errorId, FrameErrorMessage(qualifiedName, nullptr));
    }
    return failureValue;
}

// The program raises its own errors as plain strings holding the message.
[[noreturn]] inline void Raise(std::string message) {
    throw std::move(message);
}

} // namespace Tarnwick
