#include "common/Standin.h"

#include "common/StandinProcess.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <atomic>
#include <sstream>
#include <stdexcept>

#ifndef TARNWICK_STANDIN_PATH
#error "TARNWICK_STANDIN_PATH must name the built vboxmanage-standin program"
#endif

namespace Tarnwick::Testing {

namespace {

std::vector<std::string> SplitSpaces(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw std::runtime_error(std::string("bad hex digit '") + c + "' in stand-in output");
}

// The log and snapshot listings write text as lower-case hex, "-" for the empty text.
std::string HexOrDash(const std::string& field) {
    if (field == "-")
        return std::string();
    if (field.size() % 2 != 0)
        throw std::runtime_error("odd hex field in stand-in output: " + field);
    std::string bytes;
    for (size_t i = 0; i < field.size(); i += 2)
        bytes += static_cast<char>(HexDigit(field[i]) * 16 + HexDigit(field[i + 1]));
    return bytes;
}

std::optional<long long> NumberOrDash(const std::string& field) {
    if (field == "-")
        return std::nullopt;
    return std::stoll(field);
}

std::string Describe(const ProcessResult& result) {
    return "exit " + std::to_string(result.exitCode) + ", stdout: " + result.out +
           ", stderr: " + result.err;
}

} // namespace

std::string Standin::ExecutableName() {
    return StandinProcess::ExecutableName;
}

std::string Standin::UnknownMachineError(const std::string& vm) {
    return "VBoxManage: error: Could not find a registered machine named '" + vm +
           "'\n"
           "VBoxManage: error: Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
           "VirtualBoxWrap, interface IVirtualBox, callee nsISupports\n"
           "VBoxManage: error: Context: \"FindMachine(Bstr(a->argv[0]).raw(), "
           "machine.asOutParam())\" at line 572 of file VBoxManageSnapshot.cpp\n";
}

std::string Standin::UserWarning() {
    return "WARNING: Environment variable LOGNAME or USER does not correspond to effective user "
           "id.\n";
}

std::string Standin::DriverWarning() {
    return "WARNING: The vboxdrv kernel module is not loaded. Either there is no module\n"
           "         available for the current kernel (6.1.0-28-amd64) or it failed to\n"
           "         load. Please recompile the kernel module and install it by\n"
           "\n"
           "           sudo /sbin/vboxconfig\n"
           "\n"
           "         You will not be able to start VMs until this problem is fixed.\n";
}

std::string Standin::ExecutablePath() const {
    return folder + NativeSeparator + StandinProcess::ExecutableName;
}

Standin::Standin(const std::string& folderPath) : folder(folderPath) {
    StandinProcess::CopyExecutable(TARNWICK_STANDIN_PATH, ExecutablePath());
    Reset();
}

Standin::~Standin() {
    try {
        EndHangingInvocations();
    } catch (const std::exception&) {
        // The folder may already be gone; nothing is left to end then.
    }
}

Standin::Result Standin::Run(const std::vector<std::string>& args) const {
    return StandinProcess::Run(ExecutablePath(), args, false);
}

Standin::Result Standin::RunMerged(const std::vector<std::string>& args) const {
    return StandinProcess::Run(ExecutablePath(), args, true);
}

void Standin::Set(const std::string& key, const std::string& value) const {
    const auto result = Run({"standin", "set", key, value});
    if (result.exitCode != 0)
        throw std::runtime_error("standin set " + key + " refused: " + Describe(result));
}

void Standin::Reset() const {
    const auto result = Run({"standin", "reset"});
    if (result.exitCode != 0)
        throw std::runtime_error("standin reset failed: " + Describe(result));
}

std::string Standin::CreateVm(const std::string& name) const {
    const auto result = Run({"createvm", "--name", name, "--register"});
    const auto at = result.out.find("\nUUID: ");
    if (result.exitCode != 0 || at == std::string::npos)
        throw std::runtime_error("createvm failed: " + Describe(result));
    return result.out.substr(at + 7, 36);
}

void Standin::Fill(const std::string& vm, int count, const std::string& prefix) const {
    const auto result = Run({"standin", "fill", vm, std::to_string(count), prefix});
    if (result.exitCode != 0)
        throw std::runtime_error("standin fill failed: " + Describe(result));
}

std::vector<Standin::Invocation> Standin::Log() const {
    const auto result = Run({"standin", "log"});
    if (result.exitCode != 0)
        throw std::runtime_error("standin log failed: " + Describe(result));
    std::vector<Invocation> log;
    for (const auto& line : Lines(result.out)) {
        const auto words = SplitSpaces(line);
        if (words.size() < 4)
            throw std::runtime_error("short stand-in log line: " + line);
        Invocation invocation;
        invocation.startMs = std::stoll(words[0]);
        invocation.endMs = NumberOrDash(words[1]);
        if (const auto code = NumberOrDash(words[2]))
            invocation.exitCode = static_cast<int>(*code);
        invocation.pid = std::stoll(words[3]);
        for (size_t i = 4; i < words.size(); ++i)
            invocation.argv.push_back(HexOrDash(words[i]));
        log.push_back(std::move(invocation));
    }
    return log;
}

std::vector<Standin::Snapshot> Standin::Snapshots(const std::string& vm) const {
    const auto result = Run({"standin", "snapshots", vm});
    if (result.exitCode != 0)
        throw std::runtime_error("standin snapshots failed: " + Describe(result));
    std::vector<Snapshot> snapshots;
    for (const auto& line : Lines(result.out)) {
        const auto words = SplitSpaces(line);
        if (words.size() != 6)
            throw std::runtime_error("malformed stand-in snapshot line: " + line);
        Snapshot snapshot;
        snapshot.uuid = words[0];
        snapshot.parentUuid = words[1] == "-" ? std::string() : words[1];
        snapshot.takenMs = std::stoll(words[2]);
        snapshot.name = HexOrDash(words[3]);
        snapshot.description = HexOrDash(words[4]);
        snapshot.current = words[5] == "current";
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

void Standin::EndHangingInvocations() const {
    if (!FileExists(ExecutablePath()))
        return;
    for (const auto& invocation : Log()) {
        if (!invocation.endMs)
            StandinProcess::KillIfRunning(invocation.pid, ExecutablePath());
    }
}

BackgroundRun::BackgroundRun(const Standin& standin, const std::vector<std::string>& args) {
    static std::atomic<int> counter = 0;
    const std::string stem =
        standin.Folder() + NativeSeparator + "background-" + std::to_string(++counter);
    outPath = stem + ".out";
    errPath = stem + ".err";
    pid = StandinProcess::Start(standin.ExecutablePath(), args, outPath, errPath);
}

BackgroundRun::~BackgroundRun() {
    if (!exitCode)
        StandinProcess::KillAndWait(pid);
}

bool BackgroundRun::Running() {
    if (!exitCode)
        exitCode = StandinProcess::Poll(pid);
    return !exitCode;
}

std::string BackgroundRun::Out() const {
    return FileExists(outPath) ? ReadFileBytes(outPath) : "";
}
std::string BackgroundRun::Err() const {
    return FileExists(errPath) ? ReadFileBytes(errPath) : "";
}

int BackgroundRun::Kill() {
    if (!exitCode)
        exitCode = StandinProcess::KillAndWait(pid);
    return *exitCode;
}

} // namespace Tarnwick::Testing
