#include "common/StandinProcess.h"
#include "common/TestPlatform.h"
#include "common/WindowsProcesses.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Tarnwick::Testing {
// Told apart from the stand-in's own exit codes.
const int KilledExitCode = 0xDEAD;
} // namespace Tarnwick::Testing

namespace Tarnwick::Testing::StandinProcess {

const char* const ExecutableName = "VBoxManage.exe";

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": system error " + std::to_string(::GetLastError()));
}

// The processes started in the background, by ID, until they have been waited for.
std::mutex startedMutex;
std::map<long long, UniqueHandle> started;

HANDLE Started(long long pid) {
    std::lock_guard lock(startedMutex);
    const auto found = started.find(pid);
    if (found == started.end())
        throw std::runtime_error("no background process " + std::to_string(pid));
    return found->second.Get();
}

int ExitCodeOf(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code))
        throw SystemError("GetExitCodeProcess");
    return static_cast<int>(code);
}

// Reads a pipe to its end on a thread of its own, so that neither pipe can fill up while the
// other is read.
std::thread ReadToEnd(HANDLE pipe, std::string& sink) {
    return std::thread([pipe, &sink] {
        char buffer[65536];
        DWORD count = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0)
            sink.append(buffer, count);
    });
}

} // namespace

void CopyExecutable(const std::string& from, const std::string& to) {
    if (!::CopyFileW(NativePath(from).c_str(), NativePath(to).c_str(), FALSE))
        throw SystemError("copy " + from + " to " + to);
}

ProcessResult Run(const std::string& program, const std::vector<std::string>& args, bool merged) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Windows::InheritablePipe out = Windows::MakeInheritablePipe();
    Windows::InheritablePipe err =
        merged ? Windows::InheritablePipe{} : Windows::MakeInheritablePipe();
    const UniqueHandle input = Windows::OpenInheritableNull();
    Windows::StartedProcess process = Windows::StartProcess(
        argv, input.Get(), out.write.Get(), merged ? out.write.Get() : err.write.Get());
    out.write.Reset();
    err.write.Reset();
    ProcessResult result;
    std::thread outReader = ReadToEnd(out.read.Get(), result.out);
    std::thread errReader;
    if (!merged)
        errReader = ReadToEnd(err.read.Get(), result.err);
    outReader.join();
    if (errReader.joinable())
        errReader.join();
    ::WaitForSingleObject(process.process.Get(), INFINITE);
    result.exitCode = ExitCodeOf(process.process.Get());
    return result;
}

long long Start(const std::string& program, const std::vector<std::string>& args,
                const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const UniqueHandle input = Windows::OpenInheritableNull();
    const UniqueHandle out = Windows::CreateInheritableFile(outPath);
    const UniqueHandle err = Windows::CreateInheritableFile(errPath);
    Windows::StartedProcess process =
        Windows::StartProcess(argv, input.Get(), out.Get(), err.Get());
    const long long pid = process.id;
    std::lock_guard lock(startedMutex);
    started[pid] = std::move(process.process);
    return pid;
}

std::optional<int> Poll(long long pid) {
    const HANDLE process = Started(pid);
    if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return std::nullopt;
    const int code = ExitCodeOf(process);
    std::lock_guard lock(startedMutex);
    started.erase(pid);
    return code;
}

int KillAndWait(long long pid) {
    const HANDLE process = Started(pid);
    ::TerminateProcess(process, KilledExitCode);
    ::WaitForSingleObject(process, INFINITE);
    const int code = ExitCodeOf(process);
    std::lock_guard lock(startedMutex);
    started.erase(pid);
    return code;
}

void KillIfRunning(long long pid, const std::string& program) {
    // A process ID may have been reused: kill only a process that still runs this program.
    UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       static_cast<DWORD>(pid)));
    if (!process.Valid())
        return;
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!::QueryFullProcessImageNameW(process.Get(), 0, image.data(), &length))
        return;
    image.resize(length);
    std::wstring expected(32768, L'\0');
    expected.resize(::GetFullPathNameW(NativePath(program).c_str(),
                                       static_cast<DWORD>(expected.size()), expected.data(),
                                       nullptr));
    if (::CompareStringOrdinal(image.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL)
        ::TerminateProcess(process.Get(), KilledExitCode);
}

} // namespace Tarnwick::Testing::StandinProcess
