/*
 * Turns the machine names into the list rows the page shows. AppendEscaped copies text with chosen
 * characters written as references, and BuildVmOptionsMarkup wraps each name, or the reason for an
 * empty list, in a row.
 */
#include "app/MachineOptions.h"

namespace Tarnwick::App {
namespace {

// Appends `text` with each of `specials` (a subset of & < > ") written as its reference; the runs
// between them are copied whole.
void AppendEscaped(std::string& markup, const std::string& text, const char* specials) {
    // Example: "a&b" with "&<>" appends "a", then "&amp;" for the "&" at 1; from 2 nothing is
    // found, so "b" is appended whole.
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t special = text.find_first_of(specials, from);
        markup.append(text, from,
                      special == std::string::npos ? std::string::npos : special - from);
        if (special == std::string::npos)
            break;
        switch (text[special]) {
        case '&':
            markup += "&amp;";
            break;
        case '<':
            markup += "&lt;";
            break;
        case '>':
            markup += "&gt;";
            break;
        default:
            markup += "&quot;";
            break;
        }
        from = special + 1;
    }
}

} // namespace

std::string BuildVmOptionsMarkup(const std::vector<std::string>& names,
                                 const std::string& noMachinesReason) {
    if (names.empty()) {
        std::string markup =
            R"(<div role="option" data-value="0" aria-selected="true" aria-disabled="true")";
        if (!noMachinesReason.empty()) {
            markup += R"( data-reason=")";
            // The reason sits inside a double-quoted attribute, so a quote is escaped too.
            AppendEscaped(markup, noMachinesReason, "&<>\"");
            markup += '"';
        }
        return markup + ">No machines found</div>";
    }
    std::size_t nameBytes = 0;
    for (const std::string& name : names)
        nameBytes += name.size();
    std::string markup;
    // Reserves the names plus 64 bytes of tags per row up front.
    markup.reserve(nameBytes + names.size() * 64);
    std::size_t value = 0;
    for (const std::string& name : names) {
        // Values start at 1, which leaves 0 for the empty-list row; only value 1 is marked
        // selected.
        ++value;
        markup += R"(<div role="option" data-value=")" + std::to_string(value) +
                  (value == 1 ? R"(" aria-selected="true">)" : R"(" aria-selected="false">)");
        // Names are element text, not attribute values, so quotes are left as they are.
        AppendEscaped(markup, name, "&<>");
        markup += "</div>";
    }
    return markup;
}

} // namespace Tarnwick::App
