#pragma once

#include "engine/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tarnwick::Engine {

namespace Backend {
class ElementHandle;
struct Access;
} // namespace Backend

// One step of Element::Apply: an operation on the first element below that matches `selector`
// (as SelectFirst finds it), with the answer the operation of the same name gives.
struct ElementStep {
    enum class Operation { GetValue, SetValue, IsChecked, SetChecked };
    std::string selector;
    Operation operation = Operation::GetValue;
    Value argument; // what SetValue and SetChecked set
};

// A handle on one element of a window's document. The backend keeps the element for it until
// the handle is destroyed, on every path; it can be moved, not copied. UI thread only.
//
// Every operation is a synchronous call into the document (a nested wait on the main loop).
// They throw std::runtime_error when the window has closed, when the engine stops during the wait
// (the wait gives up at once), or when the element's script fails; guarded operations report that
// text. "No such element" is never an exception: it is an empty optional.
class Element {
public:
    Element(Element&& other) noexcept;
    Element& operator=(Element&& other) noexcept;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ~Element();

    // The first element below this one that matches the CSS selector (querySelector); nothing
    // when none matches. An invalid selector throws.
    std::optional<Element> SelectFirst(const std::string& selector) const;
    // The child element at `index` (children[index]); nothing when out of range.
    std::optional<Element> NthChild(int index) const;

    // The value: a number (Int when whole, else Double) for <input type=number> and for a
    // <select> whose selected option's value is numeric, the text otherwise (empty inputs give
    // ""); a <select> with no selected option gives undefined; elements without a value give
    // their text.
    Value GetValue() const;
    // Sets the value from the value's String(v); a <select> selects the option with that value;
    // elements without a value get it as their text.
    void SetValue(const Value& value) const;
    // textContent.
    std::string GetText() const;
    bool IsChecked() const;
    void SetChecked(bool checked) const;
    // Replaces the content with the markup.
    void SetInnerHtml(const std::string& html) const;

    // The steps in order, in one call into the document: a form is read or filled in one wait
    // instead of two per field. The answers of the steps done (undefined for the setters, a Bool
    // for IsChecked); fewer answers than steps when a selector matched nothing: the step at
    // answers.size() found no element, and neither it nor any later step was done. An invalid
    // selector throws.
    std::vector<Value> Apply(const std::vector<ElementStep>& steps) const;

private:
    friend struct Backend::Access;
    explicit Element(std::unique_ptr<Backend::ElementHandle> elementHandle);
    std::unique_ptr<Backend::ElementHandle> handle;
};

} // namespace Tarnwick::Engine
