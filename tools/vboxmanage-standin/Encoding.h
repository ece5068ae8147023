#pragma once

#include <optional>
#include <string>

// Byte-exact text encodings of the state file and of the invocation log.
namespace VBoxManageStandin {

// Lower-case hexadecimal, two digits per byte; "" for empty input.
std::string HexEncode(const std::string& bytes);
std::optional<std::string> HexDecode(const std::string& text);

// Printable ASCII stays readable; every other byte, '%' and space become %XX. The empty text is
// written as a lone "%", so that every field is one non-empty word.
std::string PercentEncode(const std::string& bytes);
std::optional<std::string> PercentDecode(const std::string& text);

} // namespace VBoxManageStandin
