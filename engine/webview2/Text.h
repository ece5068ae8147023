#pragma once

#include <string>

// Text at the backend's edges: WebView2 and Win32 speak UTF-16, the bridge's JSON is UTF-8, and
// the rest of the program's narrow text is in the system's narrow encoding (the ANSI code page
// on Windows, as support's NarrowToWide reads it). Bytes that do not convert become U+FFFD, or
// '?' where the code page has no such character.
namespace Tarnwick::Engine::Backend {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// Between the bridge's UTF-8 and the program's narrow encoding.
std::string Utf8ToNarrow(const std::string& text);
std::string NarrowToUtf8(const std::string& text);

} // namespace Tarnwick::Engine::Backend
