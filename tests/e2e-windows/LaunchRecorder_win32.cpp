// The program the end-to-end tests' Wine prefix names as the handler of mailto, http and https
// links ("<this program>" "%1"), in place of winebrowser, which would hand them to the host's
// browser or mail program. It appends the link it was given, as one UTF-8 line, to the file that
// TARNWICK_E2E_LAUNCH_RECORD names, so a test reads exactly what the system was asked to open.
// Without that variable nothing is recorded and the launch fails (exit code 2), as it would with
// no handler at all.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct LocalFreer {
    void operator()(wchar_t** arguments) const noexcept { ::LocalFree(arguments); }
};

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    return bytes;
}

std::wstring RecordPath() {
    const DWORD size = ::GetEnvironmentVariableW(L"TARNWICK_E2E_LAUNCH_RECORD", nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring path(size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"TARNWICK_E2E_LAUNCH_RECORD", path.data(), size));
    return path;
}

// Appends with one write under FILE_APPEND_DATA, so launches that overlap never mix their lines.
bool Append(const std::wstring& path, const std::string& line) {
    const UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written,
                       nullptr) &&
           written == line.size();
}

} // namespace

int main() {
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> arguments(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!arguments || count != 2) {
        std::fprintf(stderr, "launch recorder: expected one link, got %d arguments\n", count - 1);
        return 2;
    }
    const std::wstring path = RecordPath();
    if (path.empty()) {
        std::fprintf(stderr, "launch recorder: TARNWICK_E2E_LAUNCH_RECORD is not set\n");
        return 2;
    }
    return Append(path, Utf8(arguments.get()[1]) + "\n") ? 0 : 1;
}
