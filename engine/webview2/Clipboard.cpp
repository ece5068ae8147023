#include "engine/webview2/Clipboard.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace Tarnwick::Engine::Backend {
namespace {

// Another program may hold the clipboard for a moment (a clipboard manager reading it).
constexpr int openAttempts = 10;
constexpr auto openRetryPause = std::chrono::milliseconds(10);

struct GlobalFree {
    void operator()(void* memory) const { ::GlobalFree(memory); }
};
using GlobalMemory = std::unique_ptr<void, GlobalFree>;

class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner) {
        for (int attempt = 0; attempt < openAttempts && !opened; ++attempt) {
            opened = ::OpenClipboard(owner) != FALSE;
            if (!opened)
                std::this_thread::sleep_for(openRetryPause);
        }
    }
    ~OpenedClipboard() {
        if (opened)
            ::CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return opened; }

private:
    bool opened = false;
};

} // namespace

bool PutTextOnClipboard(HWND owner, const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    GlobalMemory memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory)
        return false;
    void* content = ::GlobalLock(memory.get());
    if (!content)
        return false;
    std::memcpy(content, text.c_str(), bytes);
    ::GlobalUnlock(memory.get());

    const OpenedClipboard clipboard(owner);
    if (!clipboard || !::EmptyClipboard())
        return false;
    if (!::SetClipboardData(CF_UNICODETEXT, memory.get()))
        return false;
    // The clipboard owns the memory now.
    memory.release();
    return true;
}

} // namespace Tarnwick::Engine::Backend
