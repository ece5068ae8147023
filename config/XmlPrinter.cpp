#include "config/XmlPrinter.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace Tarnwick::AppConfig {
namespace {

bool IsXmlWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool HasTextChild(const XmlNode& element) {
    for (const XmlNode* child = element.first_node(); child != nullptr;
         child = child->next_sibling()) {
        if (child->type() == rapidxml::node_data)
            return true;
    }
    return false;
}

bool IsCdata(const XmlNode& node) {
    return node.type() == rapidxml::node_cdata;
}

class Printer {
public:
    explicit Printer(std::string& text) : out(text) {}

    // `indented`: on lines of its own at `depth`; otherwise inline, as part of mixed content.
    void Node(const XmlNode& node, int depth, bool indented) {
        if (indented)
            out.append(static_cast<std::size_t>(depth), '\t');
        switch (node.type()) {
        case rapidxml::node_element:
            Element(node, depth, indented);
            break;
        case rapidxml::node_data:
            Text({node.value(), node.value_size()});
            break;
        default: // CDATA, declaration and the kinds the settings parse does not keep
            rapidxml::print(std::back_inserter(out), node, rapidxml::print_no_indenting);
            break;
        }
        if (indented)
            out.push_back('\n');
    }

private:
    void Element(const XmlNode& element, int depth, bool indented) {
        const std::string_view name(element.name(), element.name_size());
        out.push_back('<');
        out.append(name);
        rapidxml::internal::print_attributes(std::back_inserter(out), &element, 0);
        const XmlNode* first = element.first_node();
        if (first == nullptr && element.value_size() == 0) {
            out.append("/>");
            return;
        }
        out.push_back('>');
        if (first == nullptr) {
            Text({element.value(), element.value_size()});
        } else if (indented && !HasTextChild(element)) {
            out.push_back('\n');
            for (const XmlNode* child = first; child != nullptr; child = child->next_sibling()) {
                // Consecutive CDATA sections (one value holding "]]>") share a line: white space
                // between them would belong to the value for other XML readers.
                if (child != first && IsCdata(*child) && IsCdata(*child->previous_sibling())) {
                    out.pop_back();
                    Node(*child, depth + 1, false);
                    out.push_back('\n');
                } else {
                    Node(*child, depth + 1, true);
                }
            }
            out.append(static_cast<std::size_t>(depth), '\t');
        } else {
            for (const XmlNode* child = first; child != nullptr; child = child->next_sibling()) {
                // Texts that a comment or processing instruction kept apart stay apart: the
                // first of them alone is the element's value.
                if (child != first && child->type() == rapidxml::node_data &&
                    child->previous_sibling()->type() == rapidxml::node_data)
                    out.append("<!---->");
                Node(*child, depth, false);
            }
        }
        out.append("</");
        out.append(name);
        out.push_back('>');
    }

    void Text(std::string_view text) {
        if (!text.empty() && std::all_of(text.begin(), text.end(), IsXmlWhitespace)) {
            for (char c : text)
                out.append("&#").append(std::to_string(static_cast<int>(c))).push_back(';');
            return;
        }
        rapidxml::internal::copy_and_expand_chars(text.data(), text.data() + text.size(), '\0',
                                                  std::back_inserter(out));
    }

    std::string& out;
};

} // namespace

std::string PrintXml(const XmlNode& document) {
    std::string out;
    Printer printer(out);
    for (const XmlNode* node = document.first_node(); node != nullptr; node = node->next_sibling())
        printer.Node(*node, 0, true);
    out.push_back('\n'); // the document's own line end, as RapidXML prints it
    return out;
}

} // namespace Tarnwick::AppConfig
