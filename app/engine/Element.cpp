#include "app/engine/Element.h"

#include "app/engine/Engine.h"
#include "app/engine/EngineContext.h"
#include "app/engine/NestedWait.h"
#include "app/engine/ValueCodec.h"
#include "app/engine/ViewState.h"

#include <stdexcept>
#include <utility>

namespace Tarnwick::Engine {

using namespace Internal;

namespace {

constexpr const char* domCall = "return __tarnwickBridge.dom(op, id, a);";

std::optional<Element> ElementFromId(const std::weak_ptr<ViewState>& view, const Value& id) {
    if (id.ToInt() == 0)
        return std::nullopt;
    return Element(view, id.ToInt());
}

} // namespace

Element::Element(std::weak_ptr<ViewState> viewState, std::int64_t elementId)
    : view(std::move(viewState)), id(elementId) {}

Element::Element(Element&& other) noexcept
    : view(std::move(other.view)), id(std::exchange(other.id, 0)) {}

Element& Element::operator=(Element&& other) noexcept {
    if (this != &other) {
        Element released(std::move(*this));
        view = std::move(other.view);
        id = std::exchange(other.id, 0);
    }
    return *this;
}

Element::~Element() {
    if (id == 0 || HasStopped() || !OnUiThread())
        return;
    const auto state = view.lock();
    if (!state || !state->IsOpen())
        return;
    PostScript(state->view, domCall,
               ScriptArguments({{"op", g_variant_new_string("release")},
                                {"id", g_variant_new_int32(static_cast<gint32>(id))},
                                {"a", g_variant_new_string("")}}));
}

Value Element::Call(const char* operation, const Value& argument) const {
    const auto state = view.lock();
    if (!state || !state->IsOpen())
        throw std::runtime_error("The window of the element has closed.");
    const auto result = CallScript(
        state->view, domCall,
        ScriptArguments({{"op", g_variant_new_string(operation)},
                         {"id", g_variant_new_int32(static_cast<gint32>(id))},
                         {"a", g_variant_new_string(EncodeValue(argument, nullptr).c_str())}}));
    return DecodeValue(result.get(), state);
}

std::optional<Element> Element::SelectFirst(const std::string& selector) const {
    return ElementFromId(view, Call("select", Value::String(selector)));
}

std::optional<Element> Element::NthChild(int index) const {
    return ElementFromId(view, Call("child", Value::Int(index)));
}

Value Element::GetValue() const {
    return Call("getValue", Value());
}

void Element::SetValue(const Value& value) const {
    // String(v) in script, as the value property would convert it.
    Call("setValue",
         value.GetType() == Value::Type::Undefined ? value : Value::String(value.ToString()));
}

std::string Element::GetText() const {
    return Call("text", Value()).ToString();
}

bool Element::IsChecked() const {
    return Call("checked", Value()).ToInt() != 0;
}

void Element::SetChecked(bool checked) const {
    Call("setChecked", Value::Bool(checked));
}

void Element::SetInnerHtml(const std::string& html) const {
    Call("setHtml", Value::String(html));
}

} // namespace Tarnwick::Engine
