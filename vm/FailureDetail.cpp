#include "vm/FailureDetail.h"

namespace Tarnwick::Vm {

std::string WithDetail(std::string_view firstLine, std::string_view detail) {
    std::string text(firstLine);
    text += "\n\n";
    text += detail;
    return text;
}

std::string WithOutput(std::string_view firstLine, std::string_view output) {
    return WithDetail(firstLine, std::string("VBoxManage output :\n") + std::string(output));
}

std::string WithExitCodeAndOutput(std::string_view firstLine, std::int32_t exitCode,
                                  std::string_view output) {
    return WithDetail(firstLine, "Exit code : " + std::to_string(exitCode) +
                                     "\nVBoxManage output :\n" + std::string(output));
}

} // namespace Tarnwick::Vm
