#include "app/engine/ValueCodec.h"

#include "app/engine/GObjectPtr.h"
#include "app/engine/ScriptFunctionReference.h"

#include <cstdio>

namespace Tarnwick::Engine::Internal {
namespace {

std::string TypedJson(const char* type, const std::string& valueJson) {
    return std::string("{\"t\":\"") + type + "\",\"v\":" + valueJson + "}";
}

} // namespace

std::string StringProperty(JSCValue* object, const char* name) {
    const GObjectPtr<JSCValue> property(jsc_value_object_get_property(object, name));
    const GCharPtr text(jsc_value_to_string(property.get()));
    return text ? text.get() : "";
}

std::string JsonQuote(const std::string& text) {
    // Script strings are Unicode: bytes that are no UTF-8 (a child process's output, say)
    // become U+FFFD rather than breaking the call.
    const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    const std::string utf8 = valid.get();
    std::string quoted = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

std::string EncodeValue(const Value& value, const ViewState* target) {
    switch (value.GetType()) {
    case Value::Type::Undefined:
        return "{\"t\":\"u\"}";
    case Value::Type::Bool:
        return TypedJson("b", value.ToInt() ? "true" : "false");
    case Value::Type::Int:
        return TypedJson("i", value.ToString());
    case Value::Type::Double: {
        // JSON has no NaN or Infinity; the script turns their text back into the number.
        const std::string text = value.ToString();
        const bool finite = text != "NaN" && text != "Infinity" && text != "-Infinity";
        return TypedJson("d", finite ? text : JsonQuote(text));
    }
    case Value::Type::String:
        return TypedJson("s", JsonQuote(value.ToString()));
    case Value::Type::Function: {
        const auto reference =
            std::dynamic_pointer_cast<ScriptFunctionReference>(value.AsFunction());
        if (!reference || !reference->BelongsTo(target))
            return "{\"t\":\"u\"}";
        return TypedJson("f", std::to_string(reference->Id()));
    }
    }
    return "{\"t\":\"u\"}";
}

std::string EncodeValues(const std::vector<Value>& values, const ViewState* target) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        json += (i ? "," : "") + EncodeValue(values[i], target);
    return json + "]";
}

Value DecodeValue(JSCValue* encoded, const std::weak_ptr<ViewState>& source) {
    if (!encoded || !jsc_value_is_object(encoded))
        return Value();
    const std::string type = StringProperty(encoded, "t");
    const GObjectPtr<JSCValue> v(jsc_value_object_get_property(encoded, "v"));
    Value result;
    if (type == "b")
        result = Value::Bool(jsc_value_to_boolean(v.get()));
    else if (type == "i")
        result = Value::Int(jsc_value_to_int32(v.get()));
    else if (type == "d")
        result = Value::Double(jsc_value_to_double(v.get()));
    else if (type == "s")
        result = Value::String(StringProperty(encoded, "v"));
    else if (type == "f")
        result = Value::Function(std::make_shared<ScriptFunctionReference>(
            source, static_cast<std::int64_t>(jsc_value_to_double(v.get()))));
    return result;
}

} // namespace Tarnwick::Engine::Internal
