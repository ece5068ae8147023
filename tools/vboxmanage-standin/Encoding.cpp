#include "Encoding.h"

namespace VBoxManageStandin {

namespace {

constexpr char Digits[] = "0123456789abcdef";

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendHexByte(std::string& out, unsigned char byte) {
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0f];
}

std::optional<char> DecodeHexPair(char high, char low) {
    const int h = DigitValue(high);
    const int l = DigitValue(low);
    if (h < 0 || l < 0)
        return std::nullopt;
    return static_cast<char>(h * 16 + l);
}

} // namespace

std::string HexEncode(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        AppendHexByte(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<std::string> HexDecode(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const auto byte = DecodeHexPair(text[i], text[i + 1]);
        if (!byte)
            return std::nullopt;
        out += *byte;
    }
    return out;
}

std::string PercentEncode(const std::string& bytes) {
    if (bytes.empty())
        return "%";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '%') {
            out += c;
        } else {
            out += '%';
            AppendHexByte(out, byte);
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(const std::string& text) {
    if (text == "%")
        return std::string();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const auto byte = DecodeHexPair(text[i + 1], text[i + 2]);
        if (!byte)
            return std::nullopt;
        out += *byte;
        i += 2;
    }
    return out;
}

} // namespace VBoxManageStandin
