#include "ChildToolPlatform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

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
