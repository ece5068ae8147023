#include "engine/Element.h"

#include "engine/ElementOperations.h"
#include "engine/Engine.h"
#include "engine/webview2/EngineContext.h"
#include "engine/webview2/ValueCodec.h"
#include "engine/webview2/WindowState.h"

#include <stdexcept>
#include <utility>

namespace Tarnwick::Engine {

using namespace Backend;

namespace {

constexpr const char* domCall = "return __tarnwickBridge.dom(op, id, a);";

ScriptConstants DomArguments(const char* operation, std::int64_t id, const std::string& json) {
    return {{"op", JsonQuote(operation)}, {"id", std::to_string(id)}, {"a", JsonQuote(json)}};
}

// The bridge's DOM operation on the handle's element with its argument's JSON; its raw answer.
JsonValue CallDomScript(const ElementHandle& handle, const char* operation,
                        const std::string& argumentJson, std::shared_ptr<WindowState>& state) {
    state = handle.state.lock();
    if (!state || !state->IsOpen())
        throw std::runtime_error("The window of the element has closed.");
    return state->CallScript(domCall, DomArguments(operation, handle.id, argumentJson));
}

} // namespace

namespace Backend {

Value CallDom(const ElementHandle& handle, const char* operation, const Value& argument) {
    std::shared_ptr<WindowState> state;
    const JsonValue result =
        CallDomScript(handle, operation, EncodeValue(argument, nullptr), state);
    return DecodeValue(&result, state);
}

std::vector<Value> CallDomSteps(const ElementHandle& handle, const std::vector<Value>& steps) {
    std::shared_ptr<WindowState> state;
    const JsonValue result = CallDomScript(handle, "steps", EncodeValues(steps, nullptr), state);
    return DecodeValues(&result, state);
}

std::optional<Element> ElementAnswered(const ElementHandle& handle, const Value& answer) {
    if (answer.ToInt() == 0)
        return std::nullopt;
    return Access::MakeElement(handle.state, answer.ToInt());
}

ElementHandle::ElementHandle(std::weak_ptr<WindowState> windowState, std::int64_t elementId)
    : state(std::move(windowState)), id(elementId) {}

ElementHandle::~ElementHandle() {
    if (HasStopped() || !OnUiThread())
        return;
    if (const auto window = state.lock(); window && window->IsOpen())
        window->PostScript(domCall, DomArguments("release", id, ""));
}

Element Access::MakeElement(std::weak_ptr<WindowState> state, std::int64_t id) {
    return Element(std::make_unique<ElementHandle>(std::move(state), id));
}

const ElementHandle& Access::HandleOf(const Element& element) {
    return *element.handle;
}

} // namespace Backend

Element::Element(std::unique_ptr<ElementHandle> elementHandle) : handle(std::move(elementHandle)) {}

Element::Element(Element&& other) noexcept = default;

Element& Element::operator=(Element&& other) noexcept = default;

Element::~Element() = default;

} // namespace Tarnwick::Engine
