#pragma once

#include "engine/Value.h"
#include "engine/webview2/Json.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// How values cross the bridge. From script, every value arrives as an object {t, v}: t is "u"
// (undefined or null), "b", "i" (whole number within 32 bits), "d" (other number), "s" (string;
// also String(v) of elements and other objects) or "f" (v: the id of a function registered in the
// document's function table). To script, values travel as JSON text of the same shape; other
// numbers travel as their script text ("0.5", "1e+21", "NaN"). JSON is UTF-8; the values' strings
// are in the program's narrow encoding.
namespace Tarnwick::Engine::Backend {

class WindowState;

// JSON of one value, or of a list of them, for the document of `target`; a function that
// belongs to another document (or none) becomes undefined.
std::string EncodeValue(const Value& value, const WindowState* target);
std::string EncodeValues(const std::vector<Value>& values, const WindowState* target);

// The reply texts of a script message: {"value": v}, {"json": text or null}, {"error": text},
// {"missing": true}.
std::string ValueReply(const Value& value, const WindowState* target);
std::string DataReply(const std::optional<std::string>& json);
std::string ErrorReply(const std::string& message);
std::string MissingReply();

// A value from an encoded {t, v} object; functions become references into `source`'s table.
Value DecodeValue(const JsonValue* encoded, const std::weak_ptr<WindowState>& source);
// The values of an array of encoded objects; none when it is no array.
std::vector<Value> DecodeValues(const JsonValue* array, const std::weak_ptr<WindowState>& source);

} // namespace Tarnwick::Engine::Backend
