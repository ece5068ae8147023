#include "engine/Element.h"

#include "engine/ElementOperations.h"

namespace Tarnwick::Engine {

using Backend::CallDom;
using Backend::ElementAnswered;

std::optional<Element> Element::SelectFirst(const std::string& selector) const {
    return ElementAnswered(*handle, CallDom(*handle, "select", Value::String(selector)));
}

std::optional<Element> Element::NthChild(int index) const {
    return ElementAnswered(*handle, CallDom(*handle, "child", Value::Int(index)));
}

Value Element::GetValue() const {
    return CallDom(*handle, "getValue", Value());
}

void Element::SetValue(const Value& value) const {
    // String(v) in script, as the value property would convert it.
    CallDom(*handle, "setValue",
            value.GetType() == Value::Type::Undefined ? value : Value::String(value.ToString()));
}

std::string Element::GetText() const {
    return CallDom(*handle, "text", Value()).ToString();
}

bool Element::IsChecked() const {
    return CallDom(*handle, "checked", Value()).ToInt() != 0;
}

void Element::SetChecked(bool checked) const {
    CallDom(*handle, "setChecked", Value::Bool(checked));
}

void Element::SetInnerHtml(const std::string& html) const {
    CallDom(*handle, "setHtml", Value::String(html));
}

} // namespace Tarnwick::Engine
