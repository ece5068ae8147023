#include "engine/Element.h"

#include "engine/ElementOperations.h"

namespace Tarnwick::Engine {

using Backend::CallDom;
using Backend::CallDomSteps;
using Backend::ElementAnswered;

namespace {

// The bridge's name of a step's operation, and the argument as the operation takes it.
const char* OperationName(ElementStep::Operation operation) {
    switch (operation) {
    case ElementStep::Operation::SetValue:
        return "setValue";
    case ElementStep::Operation::IsChecked:
        return "checked";
    case ElementStep::Operation::SetChecked:
        return "setChecked";
    case ElementStep::Operation::GetValue:
        break;
    }
    return "getValue";
}

Value ValueToSet(const Value& value) {
    // String(v) in script, as the value property would convert it.
    return value.GetType() == Value::Type::Undefined ? value : Value::String(value.ToString());
}

} // namespace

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
    CallDom(*handle, "setValue", ValueToSet(value));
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

std::vector<Value> Element::Apply(const std::vector<ElementStep>& steps) const {
    std::vector<Value> flat;
    flat.reserve(steps.size() * 3);
    for (const ElementStep& step : steps) {
        flat.push_back(Value::String(step.selector));
        flat.push_back(Value::String(OperationName(step.operation)));
        switch (step.operation) {
        case ElementStep::Operation::SetValue:
            flat.push_back(ValueToSet(step.argument));
            break;
        case ElementStep::Operation::SetChecked:
            flat.push_back(Value::Bool(step.argument.ToInt() != 0));
            break;
        default:
            flat.emplace_back();
        }
    }
    std::vector<Value> answers = CallDomSteps(*handle, flat);
    // Answers beyond the steps could only come from a confused document.
    if (answers.size() > steps.size())
        answers.resize(steps.size());
    return answers;
}

} // namespace Tarnwick::Engine
