#include "Breach.h"

#include <windows.h>

namespace Tarnwick::WebView2Standin {

void Note(const std::string& text) {
    const std::string line = "WebView2 stand-in: " + text + "\n";
    DWORD written = 0;
    // Wine hands a GUI program the terminal's stderr of the command that started it.
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                &written, nullptr);
}

void EndForBreach(const std::string& text) {
    Note(text);
    // Not ExitProcess: the UI thread is stuck inside the app's handler, holding whatever it holds.
    ::TerminateProcess(::GetCurrentProcess(), ContractBreachExitCode);
    for (;;)
        ::Sleep(INFINITE);
}

} // namespace Tarnwick::WebView2Standin
