// The engine's services for one window's document, on Win32.

#include "engine/webview2/Clipboard.h"
#include "engine/webview2/ComPtr.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/WindowState.h"

#include <shobjidl.h>

namespace Tarnwick::Engine::Backend {
namespace {

std::wstring ToWide(const std::string& narrow) {
    return Utf8ToWide(NarrowToUtf8(narrow));
}

// The chosen folder's path, or "" when the user cancelled (or the chooser could not be shown).
std::string ChooseFolder(HWND owner, const std::string& caption, const std::string& start) {
    ComPtr<IFileOpenDialog> chooser;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(chooser.Put()))))
        return std::string();
    FILEOPENDIALOGOPTIONS options = 0;
    chooser->GetOptions(&options);
    chooser->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    if (!caption.empty())
        chooser->SetTitle(ToWide(caption).c_str());
    ComPtr<IShellItem> folder;
    if (!start.empty() &&
        SUCCEEDED(::SHCreateItemFromParsingName(ToWide(start).c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(folder.Put()))))
        chooser->SetFolder(folder.Get());
    // A modal loop: executor requests and timers keep running meanwhile.
    if (FAILED(chooser->Show(owner)))
        return std::string();
    ComPtr<IShellItem> chosen;
    LPWSTR path = nullptr;
    if (FAILED(chooser->GetResult(chosen.Put())) ||
        FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path)
        return std::string();
    const std::string result = Utf8ToNarrow(WideToUtf8(path));
    ::CoTaskMemFree(path);
    return result;
}

} // namespace

void WindowState::CloseWithValue(std::optional<std::string> valueJson) {
    closeValueJson = std::move(valueJson);
    if (frame)
        frame->RequestClose();
}

void WindowState::MinimizeWindow() {
    frame->Minimize();
}

void WindowState::ToggleMaximizeWindow() {
    frame->ToggleMaximize();
}

void WindowState::BeginMove(int, int) {
    frame->BeginMove();
}

void WindowState::BeginResize(const std::string& edge, int, int) {
    frame->BeginResize(HostWindow::HitTestForEdge(edge));
}

void WindowState::SetModal(bool modal) {
    if (dialog && frame)
        frame->SetModal(modal);
}

bool WindowState::CopyText(const std::string& text) {
    return frame && PutTextOnClipboard(frame->Handle(), ToWide(text));
}

void WindowState::SelectFolder(const std::string& caption, const std::string& start,
                               std::unique_ptr<ScriptReply> reply) {
    reply->Resolve(Value::String(ChooseFolder(frame->Handle(), caption, start)));
}

bool WindowState::FileExists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> WindowState::DialogParameters() const {
    return dialog ? dialog->parametersJson : std::nullopt;
}

} // namespace Tarnwick::Engine::Backend
