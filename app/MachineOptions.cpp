#include "app/MachineOptions.h"

namespace Tarnwick::App {

std::string BuildVmOptionsMarkup(const std::vector<std::string>& names) {
    if (names.empty())
        return R"(<div role="option" data-value="0" aria-selected="true" aria-disabled="true">)"
               "No machines found</div>";
    std::size_t nameBytes = 0;
    for (const std::string& name : names)
        nameBytes += name.size();
    std::string markup;
    markup.reserve(nameBytes + names.size() * 64);
    std::size_t value = 0;
    for (const std::string& name : names) {
        ++value;
        markup += R"(<div role="option" data-value=")" + std::to_string(value) +
                  (value == 1 ? R"(" aria-selected="true">)" : R"(" aria-selected="false">)");
        // Copy the runs between markup characters whole; those three become references.
        for (std::size_t from = 0; from < name.size();) {
            const std::size_t special = name.find_first_of("&<>", from);
            markup.append(name, from,
                          special == std::string::npos ? std::string::npos : special - from);
            if (special == std::string::npos)
                break;
            markup += name[special] == '&' ? "&amp;" : name[special] == '<' ? "&lt;" : "&gt;";
            from = special + 1;
        }
        markup += "</div>";
    }
    return markup;
}

} // namespace Tarnwick::App
