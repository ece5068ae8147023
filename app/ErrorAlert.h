#pragma once

#include "engine/Value.h"

namespace Tarnwick::App {

// How documents report an error (tisErrorAlert): the ID is the integer the first value holds
// (0 when none), the message the second value's plain text. Always false; never throws.
bool ErrorAlert(const Engine::Value& errorId, const Engine::Value& message) noexcept;

} // namespace Tarnwick::App
