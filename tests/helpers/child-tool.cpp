// A small program the runner's tests start as their child. The first argument names what it
// does; see Usage().

#include "ChildToolPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const long long written = ChildTool::Write(fd, data, size);
        if (written < 0)
            std::exit(90);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteText(int fd, const std::string& text) {
    WriteAll(fd, text.data(), text.size());
}

int FromHex(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

int Usage() {
    WriteText(
        2,
        "usage: child-tool write N | bytes HEX | stderr-then-stdout ERR OUT [CODE] | exit CODE |"
        " sleep MS | write-later MS N FILE | args ARG... | signal N | hang | flood | grandchild |"
        " whereabouts | holds HANDLE\n");
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    ChildTool::UseBinaryOutput();
    if (argc < 2)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "write" && argc == 3) {
        // N bytes of a repeating pattern with line feeds, in pieces as a real tool writes.
        const long total = std::atol(argv[2]);
        std::string piece;
        for (int i = 0; i < 4096; ++i)
            piece.push_back(i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26));
        for (long left = total; left > 0;) {
            const std::size_t size = left < 4096 ? static_cast<std::size_t>(left) : 4096u;
            WriteAll(1, piece.data(), size);
            left -= static_cast<long>(size);
        }
        return 0;
    }
    if (mode == "bytes" && argc == 3) {
        std::string bytes;
        for (const char* p = argv[2]; p[0] && p[1]; p += 2)
            bytes.push_back(static_cast<char>(FromHex(p[0]) * 16 + FromHex(p[1])));
        WriteText(1, bytes);
        return 0;
    }
    if (mode == "stderr-then-stdout" && (argc == 4 || argc == 5)) {
        WriteText(2, argv[2]);
        WriteText(1, argv[3]);
        return argc == 5 ? std::atoi(argv[4]) : 0;
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "sleep" && argc == 3) {
        ChildTool::SleepMilliseconds(std::atol(argv[2]));
        return 0;
    }
    if (mode == "args") {
        // One line per argument after the mode: its bytes in hexadecimal.
        static const char digits[] = "0123456789abcdef";
        for (int i = 2; i < argc; ++i) {
            std::string line;
            for (const char* p = argv[i]; *p; ++p) {
                line.push_back(digits[static_cast<unsigned char>(*p) >> 4]);
                line.push_back(digits[static_cast<unsigned char>(*p) & 15]);
            }
            WriteText(1, line + "\n");
        }
        return 0;
    }
    if (mode == "write-later" && argc == 5) {
        // Sleeps, writes N bytes, and only when every write succeeded creates FILE.
        ChildTool::SleepMilliseconds(std::atol(argv[2]));
        const std::string bytes(static_cast<std::size_t>(std::atol(argv[3])), 'w');
        WriteText(1, bytes);
        std::FILE* marker = std::fopen(argv[4], "w");
        return marker != nullptr && std::fclose(marker) == 0 ? 0 : 93;
    }
    if (mode == "signal" && argc == 3) {
        ChildTool::RaiseSignal(std::atoi(argv[2]));
        return 91;
    }
    if (mode == "hang") {
        WriteText(1, "hanging\n");
        ChildTool::WaitForever();
    }
    if (mode == "flood") {
        // Writes without end, as fast as the reader takes it.
        const std::string block(4096, 'f');
        for (;;)
            WriteText(1, block);
    }
    if (mode == "whereabouts") {
        // Whether it leads a process group of its own, and how many bytes its input held.
        const std::size_t inputBytes = ChildTool::CountInputBytes();
        WriteText(1,
                  std::string(ChildTool::LeadsOwnProcessGroup() ? "own group" : "parent's group") +
                      ", " + std::to_string(inputBytes) + " input bytes\n");
        return 0;
    }
    if (mode == "holds" && argc == 3) {
        WriteText(1, std::string(ChildTool::HoldsHandle(std::strtoull(argv[2], nullptr, 10))
                                     ? "holds "
                                     : "does not hold ") +
                         argv[2] + "\n");
        return 0;
    }
    if (mode == "grandchild") {
        // Leaves a process behind that keeps the output pipe open, prints its ID and ends.
        const long long pid = ChildTool::StartWaitingGrandchild(argv[0]);
        if (pid < 0)
            return 92;
        WriteText(1, std::to_string(pid) + "\n");
        return 0;
    }
    return Usage();
}
