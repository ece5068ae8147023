// VBoxManage stand-in: behaves like VirtualBox's command-line manager as far as Tarnwick can
// observe, with its state in a file beside the executable. See README.md.
#include "Clock.h"
#include "CommandOutput.h"
#include "Commands.h"
#include "Platform.h"

#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int InternalErrorExitCode = 70;

int Run(const std::vector<std::string>& args, long long startMs) {
    using namespace VBoxManageStandin;
    if (!args.empty() && args[0] == "standin")
        return RunStandinCommand(args);
    const InvocationRecord record(args, startMs);
    const int exitCode = RunVBoxManageCommand(args, record.Id());
    record.Finish(exitCode);
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    const long long startMs = VBoxManageStandin::NowMs();
    VBoxManageStandin::PrepareOutputStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The stand-in's own failures (unreadable state, no lock) are told apart from VirtualBox's
    // exit codes by their code and their prefix.
    try {
        return Run(args, startMs);
    } catch (const std::exception& error) {
        VBoxManageStandin::WriteErr(std::string("VBoxManage stand-in: internal error: ") +
                                    error.what() + "\n");
        return InternalErrorExitCode;
    }
}
