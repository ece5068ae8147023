#include "engine/webview2/Json.h"

#include <cstdio>
#include <cstdlib>

namespace Tarnwick::Engine::Backend {
namespace {

class Parser {
public:
    explicit Parser(const std::string& source) : text(source) {}

    std::optional<JsonValue> Document() {
        auto value = Parse(0);
        SkipSpace();
        if (!value || position != text.size())
            return std::nullopt;
        return value;
    }

private:
    // Deep enough for any message of the bridge, shallow enough never to exhaust the stack.
    static constexpr int maximumDepth = 64;
    const std::string& text;
    std::size_t position = 0;

    void SkipSpace() {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t' ||
                                          text[position] == '\n' || text[position] == '\r'))
            ++position;
    }
    bool Take(char expected) {
        SkipSpace();
        if (position < text.size() && text[position] == expected) {
            ++position;
            return true;
        }
        return false;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (text.compare(position, w.size(), w) != 0)
            return false;
        position += w.size();
        return true;
    }

    std::optional<JsonValue> Parse(int depth) {
        if (depth > maximumDepth)
            return std::nullopt;
        SkipSpace();
        if (position >= text.size())
            return std::nullopt;
        JsonValue value;
        const char c = text[position];
        if (c == '{') {
            ++position;
            value.kind = JsonValue::Kind::Object;
            if (Take('}'))
                return value;
            do {
                SkipSpace();
                auto name = String();
                if (!name || !Take(':'))
                    return std::nullopt;
                auto member = Parse(depth + 1);
                if (!member)
                    return std::nullopt;
                value.members[*name] = std::move(*member);
            } while (Take(','));
            return Take('}') ? std::optional(std::move(value)) : std::nullopt;
        }
        if (c == '[') {
            ++position;
            value.kind = JsonValue::Kind::Array;
            if (Take(']'))
                return value;
            do {
                auto item = Parse(depth + 1);
                if (!item)
                    return std::nullopt;
                value.items.push_back(std::move(*item));
            } while (Take(','));
            return Take(']') ? std::optional(std::move(value)) : std::nullopt;
        }
        if (c == '"') {
            auto string = String();
            if (!string)
                return std::nullopt;
            value.kind = JsonValue::Kind::String;
            value.text = std::move(*string);
            return value;
        }
        if (Word("true") || Word("false")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = text[position - 1] == 'e' && text[position - 2] == 'u';
            return value;
        }
        if (Word("null"))
            return value;
        return Number();
    }

    std::optional<JsonValue> Number() {
        const char* start = text.c_str() + position;
        char* end = nullptr;
        const double number = std::strtod(start, &end);
        if (end == start)
            return std::nullopt;
        position += static_cast<std::size_t>(end - start);
        JsonValue value;
        value.kind = JsonValue::Kind::Number;
        value.number = number;
        return value;
    }

    static void AppendUtf8(std::string& out, unsigned long code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<unsigned long> Hex4() {
        if (position + 4 > text.size())
            return std::nullopt;
        const std::string digits = text.substr(position, 4);
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
        if (end != digits.c_str() + 4)
            return std::nullopt;
        position += 4;
        return code;
    }

    std::optional<std::string> String() {
        if (position >= text.size() || text[position] != '"')
            return std::nullopt;
        ++position;
        std::string out;
        while (position < text.size()) {
            const char c = text[position++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (position >= text.size())
                return std::nullopt;
            switch (const char escape = text[position++]) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = Hex4();
                if (!code)
                    return std::nullopt;
                // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
                if (*code >= 0xD800 && *code < 0xDC00 && text.compare(position, 2, "\\u") == 0) {
                    position += 2;
                    auto low = Hex4();
                    if (!low)
                        return std::nullopt;
                    if (*low >= 0xDC00 && *low < 0xE000)
                        code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    else
                        code = 0xFFFD;
                } else if (*code >= 0xD800 && *code < 0xE000) {
                    code = 0xFFFD;
                }
                AppendUtf8(out, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
};

} // namespace

const JsonValue* JsonValue::Member(const std::string& name) const {
    const auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
}

std::optional<JsonValue> ParseJson(const std::string& text) {
    return Parser(text).Document();
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace Tarnwick::Engine::Backend
