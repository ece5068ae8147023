#include "config/XmlPrescan.h"

#include "config/SettingsXml.h"
#include "support/Guarded.h"

#include <algorithm>
#include <string_view>

namespace Tarnwick::AppConfig {
namespace {

// The parser's own character classes, so that the walk splits the text exactly as it does.
using Tables = rapidxml::internal::lookup_tables<0>;

bool IsWhitespace(char c) {
    return Tables::lookup_whitespace[static_cast<unsigned char>(c)] != 0;
}

bool IsNameCharacter(char c) {
    return Tables::lookup_node_name[static_cast<unsigned char>(c)] != 0;
}

bool IsAttributeNameCharacter(char c) {
    return Tables::lookup_attribute_name[static_cast<unsigned char>(c)] != 0;
}

bool IsTextCharacter(char c) {
    return Tables::lookup_text[static_cast<unsigned char>(c)] != 0;
}

// The XML 1.0 production Char.
bool IsXmlCharacter(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A reference as written, shortened when a long run of digits would swamp the message.
std::string Shown(std::string_view reference) {
    constexpr std::size_t longest = 20;
    if (reference.size() <= longest)
        return std::string(reference);
    return std::string(reference.substr(0, longest - 4)) + "...;";
}

// One pass over a zero-terminated text, mirroring the parser's recursion with a depth counter.
// Every step returns false where the parser will raise a syntax error; the walk ends there.
class Prescanner {
public:
    explicit Prescanner(const char* text) : p(text) {}

    XmlPrescan Run() {
        if (At("\xEF\xBB\xBF"))
            p += 3;
        while (ScanTopLevelNode()) {
        }
        XmlPrescan result;
        if (topLevelDeclarations == 1 && declarationBeforeRoot)
            result.declaration = firstDeclaration;
        return result;
    }

private:
    enum class Node { Failed, Closed, Opened };

    // Whether the text at `p` begins with `marker` (never reads past the terminating zero).
    bool At(std::string_view marker) const {
        for (std::size_t i = 0; i < marker.size(); ++i) {
            if (p[i] != marker[i])
                return false;
        }
        return true;
    }

    void SkipWhitespace() {
        while (IsWhitespace(*p))
            ++p;
    }

    bool SkipPast(std::string_view marker) {
        for (; !At(marker); ++p) {
            if (*p == '\0')
                return false;
        }
        p += marker.size();
        return true;
    }

    bool ScanTopLevelNode() {
        SkipWhitespace();
        if (*p != '<')
            return false; // the end, or text the parser refuses
        const char* open = p++;
        const bool isElement = *p != '?' && *p != '!';
        const Node node = ScanNode();
        if (node == Node::Failed)
            return false;
        if (isElement)
            sawRoot = true;
        else if (IsDeclaration(open) && ++topLevelDeclarations == 1) {
            firstDeclaration.assign(open, p);
            declarationBeforeRoot = !sawRoot;
        }
        return node == Node::Opened ? ScanContents() : true;
    }

    // "<?xml" and white space: the parser's test for a declaration.
    static bool IsDeclaration(const char* open) {
        return open[1] == '?' && (open[2] == 'x' || open[2] == 'X') &&
               (open[3] == 'm' || open[3] == 'M') && (open[4] == 'l' || open[4] == 'L') &&
               IsWhitespace(open[5]);
    }

    // After "<": a declaration, processing instruction, comment, CDATA section, document type,
    // other "<!" construct or an element's start tag.
    Node ScanNode() {
        const char* open = p - 1;
        bool skipped = false;
        if (*p == '?') {
            p += IsDeclaration(open) ? 5 : 1;
            skipped = SkipPast("?>");
        } else if (*p == '!') {
            if (At("!--")) {
                p += 3;
                skipped = SkipPast("-->");
            } else if (At("![CDATA[")) {
                p += 8;
                skipped = SkipPast("]]>");
            } else if (At("!DOCTYPE") && IsWhitespace(p[8])) {
                p += 9;
                skipped = SkipDocumentType();
            } else {
                ++p;
                skipped = SkipPast(">");
            }
        } else {
            return ScanStartTag();
        }
        return skipped ? Node::Closed : Node::Failed;
    }

    bool SkipDocumentType() {
        while (*p != '>') {
            if (*p == '\0')
                return false;
            if (*p == '[') {
                ++p;
                for (int level = 1; level > 0; ++p) {
                    if (*p == '[')
                        ++level;
                    else if (*p == ']')
                        --level;
                    else if (*p == '\0')
                        return false;
                }
            } else
                ++p;
        }
        ++p;
        return true;
    }

    Node ScanStartTag() {
        const char* name = p;
        while (IsNameCharacter(*p))
            ++p;
        if (p == name)
            return Node::Failed;
        SkipWhitespace();
        while (IsAttributeNameCharacter(*p)) {
            while (IsAttributeNameCharacter(*p))
                ++p;
            SkipWhitespace();
            if (*p != '=')
                return Node::Failed;
            ++p;
            SkipWhitespace();
            const char quote = *p;
            if (quote != '\'' && quote != '"')
                return Node::Failed;
            ++p;
            if (!ScanDecodedText([quote](char c) { return c != quote && c != '\0'; }) ||
                *p != quote)
                return Node::Failed;
            ++p;
            SkipWhitespace();
        }
        if (*p == '>') {
            ++p;
            Open();
            return Node::Opened;
        }
        if (At("/>")) {
            p += 2;
            return Node::Closed;
        }
        return Node::Failed;
    }

    void Open() {
        if (++depth > MaxElementDepth)
            Raise("elements nested more than " + std::to_string(MaxElementDepth) + " deep");
    }

    // The content of the open elements until the outermost one closes; the parser recurses
    // here, the walk counts.
    bool ScanContents() {
        while (depth > 0) {
            const char* contentStart = p;
            SkipWhitespace();
            if (*p != '<') {
                // Text, with the white space before it.
                p = contentStart;
                if (!ScanDecodedText(IsTextCharacter) || *p != '<')
                    return false;
            }
            if (p[1] == '/') {
                p += 2;
                while (IsNameCharacter(*p))
                    ++p;
                SkipWhitespace();
                if (*p != '>')
                    return false;
                ++p;
                --depth;
                continue;
            }
            ++p;
            if (ScanNode() == Node::Failed)
                return false;
        }
        return true;
    }

    // Text or an attribute value up to the first character `isText` refuses, where the parser
    // decodes references.
    template <class IsText> bool ScanDecodedText(IsText isText) {
        while (isText(*p)) {
            if (p[0] == '&' && p[1] == '#') {
                if (!CheckCharacterReference())
                    return false;
            } else
                ++p;
        }
        return true;
    }

    // "&#" decimal or "&#x" hexadecimal digits and ";", read as the parser reads them (it takes
    // hexadecimal letters in decimal references too and lets large numbers wrap around).
    bool CheckCharacterReference() {
        const char* start = p;
        const bool hexadecimal = p[2] == 'x';
        p += hexadecimal ? 3 : 2;
        constexpr unsigned long beyondUnicode = 0x110000;
        unsigned long code = 0;
        for (;; ++p) {
            const unsigned char digit = Tables::lookup_digits[static_cast<unsigned char>(*p)];
            if (digit == 0xFF)
                break;
            code = std::min(code * (hexadecimal ? 16 : 10) + digit, beyondUnicode);
        }
        if (*p != ';')
            return false;
        ++p;
        if (!IsXmlCharacter(code))
            Raise("character reference " + Shown({start, static_cast<std::size_t>(p - start)}) +
                  " names no character XML allows");
        return true;
    }

    const char* p;
    int depth = 0;
    bool sawRoot = false;
    int topLevelDeclarations = 0;
    bool declarationBeforeRoot = false;
    std::string firstDeclaration;
};

} // namespace

XmlPrescan PrescanXml(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        Raise("zero byte in the text, which XML does not allow");
    return Prescanner(text.c_str()).Run();
}

} // namespace Tarnwick::AppConfig
