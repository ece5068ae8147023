#pragma once

// A task definition parsed as the Task Scheduler's XML, for the task tests.

#include "config/SettingsXml.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Tarnwick::Testing {

// RapidXML parses in place: the text lives as long as the document.
class ParsedTask {
public:
    explicit ParsedTask(const std::string& xml) : text(xml.begin(), xml.end()) {
        text.push_back('\0');
        document.parse<0>(text.data());
    }
    const AppConfig::XmlNode* Root() const { return document.first_node("Task"); }
    // The element at a "/"-separated path below <Task>, or null.
    const AppConfig::XmlNode* Find(const std::string& path) const {
        const AppConfig::XmlNode* node = Root();
        for (std::size_t from = 0; node && from <= path.size();) {
            const std::size_t to = std::min(path.find('/', from), path.size());
            node = node->first_node(path.substr(from, to - from).c_str());
            from = to + 1;
        }
        return node;
    }
    // The text of the element at `path`; fails the test when there is none.
    std::string Text(const std::string& path) const {
        const AppConfig::XmlNode* node = Find(path);
        if (!node) {
            ADD_FAILURE() << "no element " << path;
            return "<missing>";
        }
        return std::string(node->value(), node->value_size());
    }
    std::size_t ChildCount(const std::string& path) const {
        std::size_t count = 0;
        if (const AppConfig::XmlNode* node = Find(path))
            for (auto* child = node->first_node(); child; child = child->next_sibling())
                ++count;
        return count;
    }

private:
    std::vector<char> text;
    AppConfig::XmlDocument document;
};

} // namespace Tarnwick::Testing
