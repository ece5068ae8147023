#include "common/Programs.h"
#include "common/Standin.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"
#include "common/WindowsProcesses.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace Tarnwick::Testing {

namespace Windows {

std::wstring CommandLineFor(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty())
            line += ' ';
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
            } else if (c == '"') {
                line.append(backslashes + 1, '\\');
                backslashes = 0;
            } else {
                backslashes = 0;
            }
            line += c;
        }
        line.append(backslashes, '\\');
        line += '"';
    }
    return NativePath(line);
}

StartedProcess StartProcess(const std::vector<std::string>& argv, HANDLE input, HANDLE output,
                            HANDLE error, bool onOurConsole) {
    std::wstring line = CommandLineFor(argv);
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    // Only these handles go to the child, so a child started meanwhile by another thread never
    // holds a pipe of this one open.
    std::vector<HANDLE> inherited;
    for (HANDLE handle : {input, output, error}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
            std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
            inherited.push_back(handle);
    }
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        throw std::runtime_error("InitializeProcThreadAttributeList failed");
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    BOOL created = FALSE;
    DWORD failure = 0;
    // Wine now and then loses a new process during its start-up (a full test run on a busy
    // machine failed so once, starting the stand-in) and reports ERROR_INTERNAL_ERROR: that start
    // is tried again. Any other error ends the test at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        created = ::CreateProcessW(
            NativePath(argv.at(0)).c_str(), writable.data(), nullptr, nullptr, !inherited.empty(),
            (onOurConsole ? 0 : CREATE_NO_WINDOW) | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
            &startup.StartupInfo, &started);
        failure = ::GetLastError();
        if (created || failure != ERROR_INTERNAL_ERROR)
            break;
    }
    ::DeleteProcThreadAttributeList(attributes);
    if (!created) {
        ::SetLastError(failure);
        throw std::runtime_error("cannot start " + argv.at(0) + ": system error " +
                                 std::to_string(failure));
    }
    ::CloseHandle(started.hThread);
    return {UniqueHandle(started.hProcess), started.dwProcessId};
}

InheritablePipe MakeInheritablePipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inheritable, 0))
        throw std::runtime_error("CreatePipe failed");
    InheritablePipe pipe{UniqueHandle(read), UniqueHandle(write)};
    ::SetHandleInformation(pipe.read.Get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

UniqueHandle CreateInheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle file(::CreateFileW(NativePath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        throw std::runtime_error("cannot create " + path);
    return file;
}

UniqueHandle OpenInheritableNull() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return UniqueHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, OPEN_EXISTING, 0, nullptr));
}

} // namespace Windows

Finished RunToEnd(const std::vector<std::string>& argv) {
    TempFolder folder;
    const std::string outputPath = folder / "output";
    Windows::StartedProcess started;
    {
        const UniqueHandle input = Windows::OpenInheritableNull();
        const UniqueHandle output = Windows::CreateInheritableFile(outputPath);
        try {
            started = Windows::StartProcess(argv, input.Get(), output.Get(), output.Get());
        } catch (const std::runtime_error&) {
            return {-1000 - static_cast<int>(::GetLastError()), ""};
        }
    }
    ::WaitForSingleObject(started.process.Get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(started.process.Get(), &code);
    return {static_cast<int>(code), ReadFileBytes(outputPath)};
}

// A kill's exit code, told apart from the program's own codes (the stand-in's runs end so too).
const UINT KilledCode = static_cast<UINT>(KilledExitCode);

struct RunningProgram::State {
    Windows::StartedProcess started;
    UniqueHandle output;
    bool ended = false;
};

RunningProgram::RunningProgram(const std::vector<std::string>& argv)
    : state(std::make_unique<State>()) {
    Windows::InheritablePipe pipe = Windows::MakeInheritablePipe();
    const UniqueHandle input = Windows::OpenInheritableNull();
    state->started = Windows::StartProcess(argv, input.Get(), pipe.write.Get(),
                                           ::GetStdHandle(STD_ERROR_HANDLE));
    state->output = std::move(pipe.read);
}

RunningProgram::~RunningProgram() {
    if (Running())
        KillAndWait();
}

std::optional<std::string> RunningProgram::ReadThrough(char end, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (text.empty() || text.back() != end) {
        DWORD available = 0;
        if (!::PeekNamedPipe(state->output.Get(), nullptr, 0, nullptr, &available, nullptr))
            return std::nullopt;
        if (available == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        char byte = 0;
        DWORD count = 0;
        if (!::ReadFile(state->output.Get(), &byte, 1, &count, nullptr) || count != 1)
            return std::nullopt;
        text.push_back(byte);
    }
    return text;
}

bool RunningProgram::Running() {
    if (!state->ended && ::WaitForSingleObject(state->started.process.Get(), 0) == WAIT_OBJECT_0)
        state->ended = true;
    return !state->ended;
}

bool RunningProgram::KillAndWait() {
    if (!Running())
        return false;
    ::TerminateProcess(state->started.process.Get(), KilledCode);
    ::WaitForSingleObject(state->started.process.Get(), INFINITE);
    state->ended = true;
    DWORD code = 0;
    return ::GetExitCodeProcess(state->started.process.Get(), &code) && code == KilledCode;
}

long long CurrentProcessId() {
    return ::GetCurrentProcessId();
}

// A process object stays while it runs or anyone holds a handle to it, as a zombie stays until
// it is reaped.
bool ProcessExists(long long pid) {
    UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return process.Valid() || ::GetLastError() == ERROR_ACCESS_DENIED;
}

bool KillProcess(long long pid) {
    UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
    return process.Valid() && ::TerminateProcess(process.Get(), KilledCode);
}

} // namespace Tarnwick::Testing
