#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Tarnwick::Engine {

class Value;

// A script function handed to native code (a callback). Implemented by the engine layer; only
// ever invoked on the UI thread. The last reference may be dropped on any thread: the engine's
// implementation hands the release to the UI thread.
class ScriptFunction {
public:
    virtual ~ScriptFunction() = default;
    // Calls the function with `this` undefined; returns its result.
    virtual Value Invoke(const std::vector<Value>& arguments) = 0;
};

// A script value as it crosses between documents and native code: undefined, boolean, integer,
// other number, string or function. Numbers that arrive from script as whole numbers within the
// 32-bit range are integers.
class Value {
public:
    enum class Type { Undefined, Bool, Int, Double, String, Function };

    Value() = default;
    static Value Bool(bool value);
    static Value Int(std::int32_t value);
    static Value Double(double value);
    static Value String(std::string value);
    static Value Function(std::shared_ptr<ScriptFunction> function);

    Type GetType() const { return static_cast<Type>(data.index()); }
    bool IsUndefined() const { return GetType() == Type::Undefined; }

    // The integer held; a boolean reads as 0 or 1; anything else (no integer) reads as 0.
    std::int32_t ToInt() const;
    // The script's own String(v) conversion.
    std::string ToString() const;
    // The function held, or null.
    std::shared_ptr<ScriptFunction> AsFunction() const;

    bool operator==(const Value& other) const = default;

private:
    using Data = std::variant<std::monostate, bool, std::int32_t, double, std::string,
                              std::shared_ptr<ScriptFunction>>;
    explicit Value(Data value) : data(std::move(value)) {}
    Data data;
};

} // namespace Tarnwick::Engine
