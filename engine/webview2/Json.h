#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The little JSON the backend reads and writes: WebView2 hands script messages and results over
// as JSON text, and the bridge's values travel as JSON. Text is UTF-8.
namespace Tarnwick::Engine::Backend {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // A member of an object, or nothing.
    const JsonValue* Member(const std::string& name) const;
};

// Parses one JSON text; nothing when it is not JSON.
std::optional<JsonValue> ParseJson(const std::string& text);

// `text` as a JSON string literal, quotes included.
std::string JsonQuote(const std::string& text);

} // namespace Tarnwick::Engine::Backend
