// The runner's system calls on Windows: an anonymous pipe whose read end is not inherited,
// CreateProcessW with the command line passed through unchanged (no shell), no window, and only
// the pipe's write end (as standard output and standard error) and the null device (as input)
// inherited; a wait that keeps reading the pipe. Anonymous pipes cannot be waited on, so the wait
// watches the process handle and looks into the pipe between: at once while data is coming, in
// growing slices while the child is silent.

#include "support/StringUtils.h"
#include "support/WindowsHandles.h"
#include "vm/ChildProcessPlatform.h"
#include "vm/KeptOutput.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Tarnwick::Vm::Platform {
namespace {

constexpr std::size_t ReadChunkBytes = std::size_t{64} * 1024;
// Reads per look into the pipe, so a fast writer cannot keep the wait from checking the clock and
// the child; after the child has ended, the cap on draining what is left (a grandchild may go on
// writing into the inherited pipe).
constexpr int ChunksPerLook = 16;
constexpr int ChunksAfterExit = 64;
// How long the wait sleeps on the process handle while the pipe stays empty: it starts short, so
// a child that writes a lot is never kept waiting on a full pipe for long, and grows while the
// child is silent. The process handle wakes the wait at once when the child ends.
constexpr DWORD FirstSliceMilliseconds = 1;
constexpr DWORD LongestSliceMilliseconds = 50;
// A child left running after a time-out is drained for as long as it runs, less often.
constexpr DWORD LongestOrphanSliceMilliseconds = 200;

// The only handles a child may inherit. Inheritance otherwise hands every inheritable handle of
// the process to the child, among them the pipe of a run that another thread is starting at the
// same moment: that run would then wait for our child to end before its pipe reports the end.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> chosen) : handles(std::move(chosen)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        if (!::InitializeProcThreadAttributeList(List(), 1, 0, &size)) {
            error = ::GetLastError();
            return;
        }
        initialized = true;
        if (!::UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles.data(), handles.size() * sizeof(HANDLE), nullptr,
                                         nullptr))
            error = ::GetLastError();
    }
    ~InheritedHandles() {
        if (initialized)
            ::DeleteProcThreadAttributeList(List());
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // 0 when the list is ready to be handed to CreateProcessW.
    DWORD Error() const { return error; }
    LPPROC_THREAD_ATTRIBUTE_LIST List() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    }

private:
    std::vector<HANDLE> handles; // the list points into this
    std::vector<char> storage;
    bool initialized = false;
    DWORD error = 0;
};

} // namespace

struct Run {
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    UniqueHandle process;
    UniqueHandle thread;
    DWORD processId = 0;
    bool exited = false;
    DWORD readError = 0;
    KeptOutput output;
    std::vector<char> buffer = std::vector<char>(ReadChunkBytes);
};

namespace {

// Reads what the pipe holds now, up to `maxChunks` reads, without blocking: only what
// PeekNamedPipe reports is asked for. True when anything was read.
bool ReadAvailable(Run& run, std::size_t keepBytes, int maxChunks, const OutputWatcher& watch) {
    std::vector<char>& buffer = run.buffer;
    bool readAny = false;
    for (int chunk = 0; chunk < maxChunks && run.readError == 0; ++chunk) {
        DWORD available = 0;
        if (!::PeekNamedPipe(run.readEnd.Get(), nullptr, 0, nullptr, &available, nullptr)) {
            // Every writer has closed its end and the pipe is empty: nothing more can come.
            if (::GetLastError() != ERROR_BROKEN_PIPE)
                run.readError = ::GetLastError();
            return readAny;
        }
        if (available == 0)
            return readAny;
        DWORD count = 0;
        const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
        if (!::ReadFile(run.readEnd.Get(), buffer.data(), wanted, &count, nullptr)) {
            if (::GetLastError() != ERROR_BROKEN_PIPE)
                run.readError = ::GetLastError();
            return readAny;
        }
        run.output.Append(buffer.data(), count, keepBytes);
        if (watch && count > 0)
            watch(std::string_view(buffer.data(), count));
        readAny = readAny || count > 0;
    }
    return readAny;
}

using Clock = std::chrono::steady_clock;

// Waits for the child to end, reading the pipe meanwhile; without a deadline it waits for good.
WaitOutcome WaitUntil(Run& run, std::optional<Clock::time_point> deadline, std::size_t keepBytes,
                      DWORD longestSlice, const OutputWatcher& watch) {
    DWORD slice = FirstSliceMilliseconds;
    for (;;) {
        // Data first: a child blocked on a full pipe can do nothing else. While data comes, the
        // process handle is only looked at, not waited on.
        const bool dataCame = ReadAvailable(run, keepBytes, ChunksPerLook, watch);
        if (dataCame)
            slice = FirstSliceMilliseconds;
        DWORD wait = dataCame ? 0 : slice;
        if (deadline) {
            const auto now = Clock::now();
            if (now >= *deadline)
                return WaitOutcome::TimedOut;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            wait = static_cast<DWORD>(std::min<long long>(wait, left.count()));
        }
        switch (::WaitForSingleObject(run.process.Get(), wait)) {
        case WAIT_OBJECT_0:
            // Everything the child wrote is in the pipe now; take it without waiting for the end
            // of the pipe, which a grandchild may hold open.
            run.exited = true;
            ReadAvailable(run, keepBytes, ChunksAfterExit, watch);
            return WaitOutcome::Exited;
        case WAIT_TIMEOUT:
            if (!dataCame)
                slice = std::min(slice * 2, longestSlice);
            break;
        default:
            return WaitOutcome::Failed;
        }
    }
}

} // namespace

void RunCloser::operator()(Run* run) const noexcept {
    std::unique_ptr<Run> owned(run);
    owned->writeEnd.Reset();
    if (!owned->process.Valid() || owned->exited ||
        ::WaitForSingleObject(owned->process.Get(), 0) != WAIT_TIMEOUT)
        return;
    // A child left running after a time-out may be in the middle of its work (a snapshot):
    // closing the pipe on it would fail its next write. Keep draining the pipe until it ends.
    try {
        std::thread([orphan = std::move(owned)] {
            WaitUntil(*orphan, std::nullopt, 0, LongestOrphanSliceMilliseconds, {});
        }).detach();
    } catch (...) {
        // No thread to spare: the pipe is closed and the child is left to itself.
    }
}

PipeOutcome CreateOutputPipe(RunHandle& run, SystemErrorCode& error) {
    // Both ends inheritable as made; the parent's end is then taken out, and each child is handed
    // only its own run's write end (InheritedHandles).
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.lpSecurityDescriptor = nullptr;
    inheritable.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        error = ::GetLastError();
        return PipeOutcome::CreateFailed;
    }
    run.reset(new Run);
    run->readEnd.Reset(readEnd);
    run->writeEnd.Reset(writeEnd);
    if (!::SetHandleInformation(run->readEnd.Get(), HANDLE_FLAG_INHERIT, 0)) {
        error = ::GetLastError();
        return PipeOutcome::ProtectFailed;
    }
    return PipeOutcome::Created;
}

SystemErrorCode StartChild(Run& run, const std::string& commandLine) {
    // No console to read from: the child's input is the null device, as on POSIX.
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    const UniqueHandle nothingToRead(::CreateFileW(L"NUL", GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                                   OPEN_EXISTING, 0, nullptr));
    if (!nothingToRead.Valid())
        return ::GetLastError();
    InheritedHandles inherited({run.writeEnd.Get(), nothingToRead.Get()});
    if (inherited.Error() != 0)
        return inherited.Error();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = run.writeEnd.Get();
    startup.StartupInfo.hStdError = run.writeEnd.Get();
    startup.StartupInfo.hStdInput = nothingToRead.Get();
    startup.lpAttributeList = inherited.List();
    // CreateProcessW may write into the command line, so it gets a copy of its own, with its
    // terminating zero. The program is the command line's first token (no application name).
    const std::wstring wide = NarrowToWide(commandLine);
    std::vector<wchar_t> writable(wide.begin(), wide.end());
    writable.push_back(L'\0');
    PROCESS_INFORMATION started{};
    // A snapshot that has started must run to its end (a VBoxManage ended part-way can leave the
    // machine paused): a process group of its own ignores the Ctrl+C typed into our console.
    if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                              EXTENDED_STARTUPINFO_PRESENT,
                          nullptr, nullptr, &startup.StartupInfo, &started))
        return ::GetLastError();
    run.process.Reset(started.hProcess);
    run.thread.Reset(started.hThread);
    run.processId = started.dwProcessId;
    // Only the child may hold the writing end from now on, so no later child inherits it.
    run.writeEnd.Reset();
    return 0;
}

bool StartWasLost(SystemErrorCode code) {
    return code == ERROR_INTERNAL_ERROR;
}

std::string SystemErrorMessage(SystemErrorCode code) {
    // The system's text in the ANSI code page, the program's narrow text.
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "Unknown error " + std::to_string(code) : message;
}

WaitOutcome WaitWhileReading(Run& run, std::chrono::milliseconds timeout, std::size_t keepBytes,
                             const OutputWatcher& watch) {
    return WaitUntil(run, Clock::now() + timeout, keepBytes, LongestSliceMilliseconds, watch);
}

bool FetchExitCode(Run& run, std::uint32_t& exitCode) {
    DWORD code = 0;
    if (!run.exited || !::GetExitCodeProcess(run.process.Get(), &code))
        return false;
    exitCode = code;
    return true;
}

CollectOutcome CollectOutput(Run& run, std::string& output, SystemErrorCode& error) {
    if (run.output.TooLong())
        return CollectOutcome::TooLong;
    if (run.readError != 0) {
        error = run.readError;
        return CollectOutcome::ReadFailed;
    }
    output = run.output.Take();
    return CollectOutcome::Collected;
}

std::int64_t ChildId(const Run& run) {
    return run.processId;
}

} // namespace Tarnwick::Vm::Platform
