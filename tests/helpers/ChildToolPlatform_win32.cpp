#include "ChildToolPlatform.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>
#include <winternl.h>

namespace ChildTool {

void UseBinaryOutput() {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

long long Write(int fd, const char* data, std::size_t size) {
    const unsigned int chunk = size > 0x10000000u ? 0x10000000u : static_cast<unsigned int>(size);
    return ::_write(fd, data, chunk);
}

void SleepMilliseconds(long milliseconds) {
    ::Sleep(static_cast<DWORD>(milliseconds));
}

void WaitForever() {
    for (;;)
        ::Sleep(INFINITE);
}

// Windows has no signals to end a process with; nothing is raised and the caller's exit code
// stands.
void RaiseSignal(int) {}

std::size_t CountInputBytes() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::size_t inputBytes = 0;
    char buffer[4096];
    for (DWORD n = 0; ::ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0;)
        inputBytes += n;
    return inputBytes;
}

// Windows has no call that names a process's group. CREATE_NEW_PROCESS_GROUP shows in the one
// thing it sets: the process parameters' console flags (after the four 32-bit header fields and
// the console handle) start with "Ctrl+C ignored", which this program never sets itself.
bool HoldsHandle(unsigned long long value) {
    DWORD flags = 0;
    return ::GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)),
                                  &flags) != 0;
}

bool LeadsOwnProcessGroup() {
    PROCESS_BASIC_INFORMATION basic{};
    if (::NtQueryInformationProcess(::GetCurrentProcess(), ProcessBasicInformation, &basic,
                                    sizeof basic, nullptr) != 0)
        return false;
    const auto* parameters =
        reinterpret_cast<const unsigned char*>(basic.PebBaseAddress->ProcessParameters);
    ULONG consoleFlags = 0;
    std::memcpy(&consoleFlags, parameters + 16 + sizeof(void*), sizeof consoleFlags);
    return (consoleFlags & 1) != 0;
}

// The grandchild is this program again, sleeping silently for weeks with the standard handles.
long long StartWaitingGrandchild(const char*) {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = L"\"" + self + L"\" sleep 2147483647";
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started))
        return -1;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return started.dwProcessId;
}

} // namespace ChildTool
