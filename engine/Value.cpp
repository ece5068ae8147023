#include "engine/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tarnwick::Engine {

Value Value::Bool(bool value) {
    return Value(Data(std::in_place_index<1>, value));
}
Value Value::Int(std::int32_t value) {
    return Value(Data(std::in_place_index<2>, value));
}
Value Value::Double(double value) {
    return Value(Data(std::in_place_index<3>, value));
}
Value Value::String(std::string value) {
    return Value(Data(std::in_place_index<4>, std::move(value)));
}
Value Value::Function(std::shared_ptr<ScriptFunction> function) {
    return Value(Data(std::in_place_index<5>, std::move(function)));
}

std::int32_t Value::ToInt() const {
    switch (GetType()) {
    case Type::Bool:
        return std::get<bool>(data) ? 1 : 0;
    case Type::Int:
        return std::get<std::int32_t>(data);
    default:
        return 0;
    }
}

namespace {

// Number.prototype.toString() for finite doubles: the shortest round-trip digits, laid out as
// script does (plain notation from 1e-7 up to 1e21, exponent notation beyond).
std::string NumberToString(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0)
        return "0";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    std::string sign;
    if (scientific[0] == '-') {
        sign = "-";
        scientific.erase(0, 1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(e + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits
    const auto count = [](int places) { return static_cast<std::size_t>(places); };
    if (k <= n && n <= 21)
        return sign + digits + std::string(count(n - k), '0');
    if (0 < n && n <= 21)
        return sign + digits.substr(0, count(n)) + "." + digits.substr(count(n));
    if (-6 < n && n <= 0)
        return sign + "0." + std::string(count(-n), '0') + digits;
    const std::string exponentText = (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
    if (k == 1)
        return sign + digits + "e" + exponentText;
    return sign + digits.substr(0, 1) + "." + digits.substr(1) + "e" + exponentText;
}

} // namespace

std::string Value::ToString() const {
    switch (GetType()) {
    case Type::Undefined:
        return "undefined";
    case Type::Bool:
        return std::get<bool>(data) ? "true" : "false";
    case Type::Int:
        return std::to_string(std::get<std::int32_t>(data));
    case Type::Double:
        return NumberToString(std::get<double>(data));
    case Type::String:
        return std::get<std::string>(data);
    case Type::Function:
        return "function () { [native code] }";
    }
    return {};
}

std::shared_ptr<ScriptFunction> Value::AsFunction() const {
    if (GetType() == Type::Function)
        return std::get<std::shared_ptr<ScriptFunction>>(data);
    return nullptr;
}

} // namespace Tarnwick::Engine
