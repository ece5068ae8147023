#pragma once

#include <string>
#include <windows.h>

namespace Tarnwick::Engine::Backend {

// Puts `text` on the clipboard as CF_UNICODETEXT (what every program pastes), owned by `owner`;
// false when the clipboard stays busy (another program holds it) or memory runs out.
bool PutTextOnClipboard(HWND owner, const std::wstring& text);

} // namespace Tarnwick::Engine::Backend
