#include "engine/webkitgtk/ValueCodec.h"

#include "engine/ScriptFunctionReference.h"
#include "engine/webkitgtk/GObjectPtr.h"

#include <json-glib/json-glib.h>

namespace Tarnwick::Engine::Backend {
namespace {

using JsonBuilderPtr = GObjectPtr<JsonBuilder>;

// Script strings are Unicode: bytes that are no UTF-8 (a child process's output, say) become
// U+FFFD rather than breaking the call.
void AddText(JsonBuilder* builder, const std::string& text) {
    const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    json_builder_add_string_value(builder, valid.get());
}

void AddValue(JsonBuilder* builder, const Value& value, const WindowState* target) {
    json_builder_begin_object(builder);
    const auto typed = [builder](const char* type) {
        json_builder_set_member_name(builder, "t");
        json_builder_add_string_value(builder, type);
        json_builder_set_member_name(builder, "v");
    };
    switch (value.GetType()) {
    case Value::Type::Undefined:
        json_builder_set_member_name(builder, "t");
        json_builder_add_string_value(builder, "u");
        break;
    case Value::Type::Bool:
        typed("b");
        json_builder_add_boolean_value(builder, value.ToInt() != 0);
        break;
    case Value::Type::Int:
        typed("i");
        json_builder_add_int_value(builder, value.ToInt());
        break;
    case Value::Type::Double:
        // As the number's own script text, which the script turns back into the same number:
        // JSON has no NaN or Infinity, and json-glib prints some doubles as no JSON reader
        // takes them ("1e+21.0").
        typed("d");
        json_builder_add_string_value(builder, value.ToString().c_str());
        break;
    case Value::Type::String:
        typed("s");
        AddText(builder, value.ToString());
        break;
    case Value::Type::Function: {
        const auto reference =
            std::dynamic_pointer_cast<ScriptFunctionReference>(value.AsFunction());
        if (reference && reference->BelongsTo(target)) {
            typed("f");
            json_builder_add_int_value(builder, reference->Id());
        } else {
            json_builder_set_member_name(builder, "t");
            json_builder_add_string_value(builder, "u");
        }
        break;
    }
    }
    json_builder_end_object(builder);
}

std::string Generate(JsonBuilder* builder) {
    JsonNode* root = json_builder_get_root(builder);
    const GCharPtr text(json_to_string(root, FALSE));
    json_node_unref(root);
    return text.get();
}

// A reply object with one member, filled by `add`.
template <class Add> std::string Reply(const char* member, Add&& add) {
    const JsonBuilderPtr builder(json_builder_new());
    json_builder_begin_object(builder.get());
    json_builder_set_member_name(builder.get(), member);
    add(builder.get());
    json_builder_end_object(builder.get());
    return Generate(builder.get());
}

} // namespace

std::string StringProperty(JSCValue* object, const char* name) {
    const GObjectPtr<JSCValue> property(jsc_value_object_get_property(object, name));
    const GCharPtr text(jsc_value_to_string(property.get()));
    return text ? text.get() : "";
}

std::string EncodeValue(const Value& value, const WindowState* target) {
    const JsonBuilderPtr builder(json_builder_new());
    AddValue(builder.get(), value, target);
    return Generate(builder.get());
}

std::string EncodeValues(const std::vector<Value>& values, const WindowState* target) {
    const JsonBuilderPtr builder(json_builder_new());
    json_builder_begin_array(builder.get());
    for (const Value& value : values)
        AddValue(builder.get(), value, target);
    json_builder_end_array(builder.get());
    return Generate(builder.get());
}

std::string ValueReply(const Value& value, const WindowState* target) {
    return Reply("value", [&](JsonBuilder* builder) { AddValue(builder, value, target); });
}

std::string DataReply(const std::optional<std::string>& json) {
    return Reply("json", [&](JsonBuilder* builder) {
        if (json)
            AddText(builder, *json);
        else
            json_builder_add_null_value(builder);
    });
}

std::string ErrorReply(const std::string& message) {
    return Reply("error", [&](JsonBuilder* builder) { AddText(builder, message); });
}

std::string MissingReply() {
    return Reply("missing",
                 [](JsonBuilder* builder) { json_builder_add_boolean_value(builder, TRUE); });
}

Value DecodeValue(JSCValue* encoded, const std::weak_ptr<WindowState>& source) {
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

std::vector<Value> DecodeValues(JSCValue* array, const std::weak_ptr<WindowState>& source) {
    std::vector<Value> values;
    if (!array || !jsc_value_is_array(array))
        return values;
    const GObjectPtr<JSCValue> length(jsc_value_object_get_property(array, "length"));
    const int count = jsc_value_to_int32(length.get());
    for (int i = 0; i < count; ++i) {
        const GObjectPtr<JSCValue> item(
            jsc_value_object_get_property_at_index(array, static_cast<guint>(i)));
        values.push_back(DecodeValue(item.get(), source));
    }
    return values;
}

} // namespace Tarnwick::Engine::Backend
