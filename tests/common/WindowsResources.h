#pragma once

// Reading a Windows program's resources as Explorer does: the resource data by type and name,
// and the strings of its version information. Windows builds only.

#include <string>
#include <vector>
#include <windows.h>

namespace Tarnwick::Testing {

// A resource's bytes from `module` (nullptr: this program), or nothing when it is absent.
std::string ResourceText(HMODULE module, LPCWSTR type, LPCWSTR name);
// The version information block of the program at `path`, or nothing.
std::vector<char> VersionInfoOf(const std::wstring& path);
// One string of that block's US English table ("FileVersion", "ProductName", ...).
std::wstring VersionString(std::vector<char>& info, const wchar_t* name);

} // namespace Tarnwick::Testing
