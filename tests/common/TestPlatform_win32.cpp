#include "common/TestPlatform.h"
#include "support/StringUtils.h"

#include <stdexcept>
#include <windows.h>

namespace Tarnwick::Testing {

PathString NativePath(const std::string& path) {
    return NarrowToWide(path);
}

std::string NarrowPath(const PathString& path) {
    return ToAnsiCodePage(path);
}

std::string ToAnsiCodePage(const std::wstring& path) {
    const int size = ::WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), narrow.data(),
                              size, nullptr, nullptr);
    return narrow;
}

// Wine's own export; Windows' ntdll has none.
bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

unsigned AnsiCodePage() {
    return ::GetACP();
}

// Asked of the system, as its words differ between Windows ("The system cannot find the file
// specified.") and Wine ("File not found.").
std::string FileNotFoundMessage() {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

// The read end is inheritable, so a child that were given our input would get it.
StandardInputReplaced::StandardInputReplaced(const std::string& text) {
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        throw std::runtime_error("CreatePipe: " + std::to_string(::GetLastError()));
    DWORD written = 0;
    if (!::WriteFile(writeEnd, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        throw std::runtime_error("the test input does not fit into a pipe");
    const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, readEnd);
    restore = [saved, readEnd, writeEnd] {
        ::SetStdHandle(STD_INPUT_HANDLE, saved);
        ::CloseHandle(readEnd);
        ::CloseHandle(writeEnd);
    };
}

StandardInputReplaced::~StandardInputReplaced() {
    restore();
}

} // namespace Tarnwick::Testing
