#include "vm/DetailsCode.h"

namespace Tarnwick::Vm {

std::string_view DetailsCode(std::string_view line) {
    constexpr std::string_view marker = "Details: code ";
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::string_view rest = line.substr(at + marker.size());
    return rest.substr(0, rest.find_first_of(" \t\r,("));
}

bool NamesDetailsCode(std::string_view output, std::string_view code) {
    for (std::size_t start = 0; start <= output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        if (DetailsCode(output.substr(start, end - start)) == code)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace Tarnwick::Vm
