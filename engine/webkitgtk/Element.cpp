#include "engine/Element.h"

#include "engine/ElementOperations.h"
#include "engine/Engine.h"
#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/NestedWait.h"
#include "engine/webkitgtk/ValueCodec.h"
#include "engine/webkitgtk/WindowState.h"

#include <stdexcept>
#include <utility>

namespace Tarnwick::Engine {

using namespace Backend;

namespace {

constexpr const char* domCall = "return __tarnwickBridge.dom(op, id, a);";

// The bridge's DOM operation on the handle's element with its argument's JSON; its raw answer.
GObjectPtr<JSCValue> CallDomScript(const ElementHandle& handle, const char* operation,
                                   const std::string& argumentJson,
                                   std::shared_ptr<WindowState>& state) {
    state = handle.state.lock();
    if (!state || !state->IsOpen())
        throw std::runtime_error("The window of the element has closed.");
    return CallScript(state->view, domCall,
                      ScriptArguments({{"op", g_variant_new_string(operation)},
                                       {"id", g_variant_new_int32(static_cast<gint32>(handle.id))},
                                       {"a", g_variant_new_string(argumentJson.c_str())}}));
}

} // namespace

namespace Backend {

Value CallDom(const ElementHandle& handle, const char* operation, const Value& argument) {
    std::shared_ptr<WindowState> state;
    const auto result = CallDomScript(handle, operation, EncodeValue(argument, nullptr), state);
    return DecodeValue(result.get(), state);
}

std::vector<Value> CallDomSteps(const ElementHandle& handle, const std::vector<Value>& steps) {
    std::shared_ptr<WindowState> state;
    const auto result = CallDomScript(handle, "steps", EncodeValues(steps, nullptr), state);
    return DecodeValues(result.get(), state);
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
    const auto window = state.lock();
    if (!window || !window->IsOpen())
        return;
    PostScript(window->view, domCall,
               ScriptArguments({{"op", g_variant_new_string("release")},
                                {"id", g_variant_new_int32(static_cast<gint32>(id))},
                                {"a", g_variant_new_string("")}}));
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
