#include "support/StringUtils.h"

#include "support/Guarded.h"

namespace Tarnwick {

bool ReplaceAllSubstrings(std::string& target, const std::string& find,
                          const std::string& replacement) {
    return Guarded(Operation::ReplaceAllSubstrings, false, [&] {
        if (target.empty() || find.empty())
            return true;
        for (std::size_t pos = target.find(find); pos != std::string::npos;
             pos = target.find(find, pos + replacement.size())) {
            target.replace(pos, find.size(), replacement);
        }
        return true;
    });
}

bool SplitStrings(std::vector<std::string>& lines, const std::string& text) {
    return Guarded(Operation::SplitStrings, false, [&] {
        lines.clear();
        std::size_t start = 0;
        for (std::size_t lf = text.find('\n'); lf != std::string::npos;
             lf = text.find('\n', start)) {
            lines.emplace_back(text, start, lf - start);
            start = lf + 1;
        }
        if (start < text.size())
            lines.emplace_back(text, start);
        return true;
    });
}

} // namespace Tarnwick
