#include "CommandOutput.h"

#include "Clock.h"

#include <algorithm>
#include <cstdio>

namespace VBoxManageStandin {

namespace {

void Write(std::FILE* stream, std::string_view bytes) {
    // Write errors (such as a closed pipe) are ignored: the command goes on as VirtualBox does.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void WriteFiller(long long bytes) {
    // Lines of 99 'x' and a line feed; the last line is cut to make the exact count.
    std::string line(99, 'x');
    line += '\n';
    std::string block;
    while (block.size() < std::size_t{64} * 1024)
        block += line;
    while (bytes > 0) {
        const auto size =
            static_cast<size_t>(std::min<long long>(bytes, static_cast<long long>(block.size())));
        WriteOut(std::string_view(block).substr(0, size));
        bytes -= static_cast<long long>(size);
    }
}

} // namespace

void WriteOut(std::string_view bytes) {
    Write(stdout, bytes);
}
void WriteErr(std::string_view bytes) {
    Write(stderr, bytes);
}

void WriteVBoxErrors(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "VBoxManage: error: " + line + "\n";
    WriteErr(text);
}

void WriteUnknownMachine(const std::string& vm, const std::string& context) {
    WriteVBoxErrors({"Could not find a registered machine named '" + vm + "'",
                     "Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
                     "VirtualBoxWrap, interface IVirtualBox, callee nsISupports",
                     "Context: " + context});
}

int SyntaxError(const std::string& message) {
    WriteVBoxErrors({message});
    return SyntaxExitCode;
}

void ShowProgress(long long durationMs, bool visible) {
    const long long start = NowMs();
    for (int step = 0; step <= 10; ++step) {
        SleepMs(start + durationMs * step / 10 - NowMs());
        if (visible)
            WriteErr(step < 10 ? std::to_string(step * 10) + "%..." : std::string("100%\n"));
    }
}

void ShowFailedProgress(const std::string& errorName, bool visible) {
    if (visible)
        WriteErr("0%..." + errorName + "\n");
}

int FinishCommand(int exitCode, const CommandFaults& faults) {
    WriteOut(faults.extraOutput);
    if (faults.nonUtf8)
        WriteOut(NonUtf8Line);
    WriteFiller(faults.hugeOutputBytes);
    return faults.exitCode.value_or(exitCode);
}

} // namespace VBoxManageStandin
