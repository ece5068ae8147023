#include "engine/Element.h"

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

std::optional<Element> ElementFromId(const std::weak_ptr<WindowState>& state, const Value& id) {
    if (id.ToInt() == 0)
        return std::nullopt;
    return Access::MakeElement(state, id.ToInt());
}

Value Call(const ElementHandle& handle, const char* operation, const Value& argument) {
    const auto state = handle.state.lock();
    if (!state || !state->IsOpen())
        throw std::runtime_error("The window of the element has closed.");
    const auto result = CallScript(
        state->view, domCall,
        ScriptArguments({{"op", g_variant_new_string(operation)},
                         {"id", g_variant_new_int32(static_cast<gint32>(handle.id))},
                         {"a", g_variant_new_string(EncodeValue(argument, nullptr).c_str())}}));
    return DecodeValue(result.get(), state);
}

} // namespace

namespace Backend {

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

std::optional<Element> Element::SelectFirst(const std::string& selector) const {
    return ElementFromId(handle->state, Call(*handle, "select", Value::String(selector)));
}

std::optional<Element> Element::NthChild(int index) const {
    return ElementFromId(handle->state, Call(*handle, "child", Value::Int(index)));
}

Value Element::GetValue() const {
    return Call(*handle, "getValue", Value());
}

void Element::SetValue(const Value& value) const {
    // String(v) in script, as the value property would convert it.
    Call(*handle, "setValue",
         value.GetType() == Value::Type::Undefined ? value : Value::String(value.ToString()));
}

std::string Element::GetText() const {
    return Call(*handle, "text", Value()).ToString();
}

bool Element::IsChecked() const {
    return Call(*handle, "checked", Value()).ToInt() != 0;
}

void Element::SetChecked(bool checked) const {
    Call(*handle, "setChecked", Value::Bool(checked));
}

void Element::SetInnerHtml(const std::string& html) const {
    Call(*handle, "setHtml", Value::String(html));
}

} // namespace Tarnwick::Engine
