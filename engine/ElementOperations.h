#pragma once

#include "engine/Element.h"
#include "engine/Value.h"

#include <optional>
#include <vector>

// What each backend supplies for the element operations that Element.cpp writes once: one DOM
// operation of the bridge (`__tarnwickBridge.dom`) on an element, and the element an operation
// answered with.
namespace Tarnwick::Engine::Backend {

// Runs `operation` with `argument` on the element and waits for its result; throws
// std::runtime_error when the element's window has closed or the script fails.
Value CallDom(const ElementHandle& handle, const char* operation, const Value& argument);

// Runs the bridge's `steps` operation (selector, operation name and argument after each other)
// on the element and answers its list of answers.
std::vector<Value> CallDomSteps(const ElementHandle& handle, const std::vector<Value>& steps);

// The element of the same document whose id `answer` holds; none for 0.
std::optional<Element> ElementAnswered(const ElementHandle& handle, const Value& answer);

} // namespace Tarnwick::Engine::Backend
