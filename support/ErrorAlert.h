#pragma once

#include "app/engine/Value.h"

namespace Tarnwick {

// How documents report an error (tisErrorAlert): the ID is the integer the first value holds
// (0 when none), the message the second value's plain text. Always false; never throws.
bool ErrorAlert(Engine::Value errorId, Engine::Value message) noexcept;

} // namespace Tarnwick
