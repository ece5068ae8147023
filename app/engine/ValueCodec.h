#pragma once

#include "app/engine/Value.h"

#include <jsc/jsc.h>
#include <memory>
#include <string>
#include <vector>

// How values cross the bridge. From script, every value arrives as an object {t, v}: t is "u"
// (undefined or null), "b", "i" (whole number within 32 bits), "d" (other number), "s" (string;
// also String(v) of elements and other objects) or "f" (v: the id of a function registered in the
// document's function table). To script, values travel as JSON text of the same shape; numbers
// that JSON cannot hold travel as text ("NaN", "Infinity", "-Infinity").
namespace Tarnwick::Engine::Internal {

class ViewState;

std::string JsonQuote(const std::string& text);

// The String() of a script object's property ("" when the text cannot be had).
std::string StringProperty(JSCValue* object, const char* name);

// JSON of one value for the document of `target`; a function that belongs to another document
// (or none) becomes undefined.
std::string EncodeValue(const Value& value, const ViewState* target);
std::string EncodeValues(const std::vector<Value>& values, const ViewState* target);

// A value from an encoded {t, v} object; functions become references into `source`'s table.
Value DecodeValue(JSCValue* encoded, const std::weak_ptr<ViewState>& source);

} // namespace Tarnwick::Engine::Internal
