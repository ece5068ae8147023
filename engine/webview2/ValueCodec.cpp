#include "engine/webview2/ValueCodec.h"

#include "engine/ScriptFunctionReference.h"
#include "engine/webview2/Text.h"

#include <cmath>
#include <limits>

namespace Tarnwick::Engine::Backend {
namespace {

std::string Typed(const char* type, const std::string& json) {
    return std::string("{\"t\":\"") + type + "\",\"v\":" + json + "}";
}

std::string Text(const std::string& narrow) {
    return JsonQuote(NarrowToUtf8(narrow));
}

} // namespace

std::string EncodeValue(const Value& value, const WindowState* target) {
    switch (value.GetType()) {
    case Value::Type::Undefined:
        break;
    case Value::Type::Bool:
        return Typed("b", value.ToInt() != 0 ? "true" : "false");
    case Value::Type::Int:
        return Typed("i", std::to_string(value.ToInt()));
    case Value::Type::Double:
        // The number's own script text, which the script turns back into the same number: JSON
        // has no NaN or Infinity.
        return Typed("d", JsonQuote(value.ToString()));
    case Value::Type::String:
        return Typed("s", Text(value.ToString()));
    case Value::Type::Function: {
        const auto reference =
            std::dynamic_pointer_cast<ScriptFunctionReference>(value.AsFunction());
        if (reference && reference->BelongsTo(target))
            return Typed("f", std::to_string(reference->Id()));
        break;
    }
    }
    return "{\"t\":\"u\"}";
}

std::string EncodeValues(const std::vector<Value>& values, const WindowState* target) {
    std::string json = "[";
    for (const Value& value : values)
        json += (json.size() > 1 ? "," : "") + EncodeValue(value, target);
    return json + "]";
}

std::string ValueReply(const Value& value, const WindowState* target) {
    return "{\"value\":" + EncodeValue(value, target) + "}";
}

std::string DataReply(const std::optional<std::string>& json) {
    return "{\"json\":" + (json ? Text(*json) : std::string("null")) + "}";
}

std::string ErrorReply(const std::string& message) {
    return "{\"error\":" + Text(message) + "}";
}

std::string MissingReply() {
    return "{\"missing\":true}";
}

Value DecodeValue(const JsonValue* encoded, const std::weak_ptr<WindowState>& source) {
    if (!encoded || encoded->kind != JsonValue::Kind::Object)
        return Value();
    const JsonValue* type = encoded->Member("t");
    const JsonValue* v = encoded->Member("v");
    const std::string name = type ? type->text : "";
    const double number = v && v->kind == JsonValue::Kind::Number
                              ? v->number
                              : std::numeric_limits<double>::quiet_NaN();
    if (name == "b")
        return Value::Bool(v && v->boolean);
    if (name == "i")
        return Value::Int(std::isfinite(number) ? static_cast<std::int32_t>(number) : 0);
    if (name == "d")
        return Value::Double(number); // JSON carries NaN and the infinities as null
    if (name == "s")
        return Value::String(v ? Utf8ToNarrow(v->text) : std::string());
    if (name == "f" && std::isfinite(number))
        return Value::Function(
            std::make_shared<ScriptFunctionReference>(source, static_cast<std::int64_t>(number)));
    return Value();
}

std::vector<Value> DecodeValues(const JsonValue* array, const std::weak_ptr<WindowState>& source) {
    std::vector<Value> values;
    if (!array || array->kind != JsonValue::Kind::Array)
        return values;
    for (const JsonValue& item : array->items)
        values.push_back(DecodeValue(&item, source));
    return values;
}

} // namespace Tarnwick::Engine::Backend
