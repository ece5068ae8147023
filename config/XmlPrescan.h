#pragma once

#include <string>

namespace Tarnwick::AppConfig {

// Elements may nest this deep; a settings file needs four levels. RapidXML's parser and printer
// recurse once per level, so a file nested tens of thousands deep would overflow the stack.
inline constexpr int MaxElementDepth = 100;

// What the parse itself does not keep about the text.
struct XmlPrescan {
    // The XML declaration as written, from "<?xml" to "?>", when it is the document's one
    // declaration and stands before the root element; empty otherwise.
    std::string declaration;
};

// Walks the text the way RapidXML's parser (no flags) will, before it runs, and raises a
// thrown string for what the parser would take without complaint but must not: elements nested
// deeper than MaxElementDepth, a zero byte, and a character reference in text or an attribute
// value to a code point that is no XML character (U+0000, other control characters but tab,
// line feed and carriage return, surrogates, U+FFFE, U+FFFF, beyond U+10FFFF). Such a file is
// not well-formed XML. Syntax errors are left to the parser, which reports them in its own words.
XmlPrescan PrescanXml(const std::string& text);

} // namespace Tarnwick::AppConfig
