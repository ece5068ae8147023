#include "engine/webview2/ResourceLookup.h"

#include "engine/AppResourcePath.h"

#include <map>
#include <windows.h>

namespace Tarnwick::Engine::Backend {
namespace {

// Resource numbers and type as ResourceBundle.cmake writes them.
constexpr WORD indexNumber = 1000;
constexpr WORD firstItemNumber = 1001;
constexpr const wchar_t* resourceType = L"TARNWICKUI";

std::optional<std::string_view> ResourceBytes(WORD number) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(number), resourceType);
    if (!found)
        return std::nullopt;
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    return std::string_view(static_cast<const char*>(bytes), ::SizeofResource(module, found));
}

// Bundle path to resource number, read once from the index (one path a line).
const std::map<std::string, WORD, std::less<>>& Index() {
    static const auto index = [] {
        std::map<std::string, WORD, std::less<>> paths;
        const std::string_view text = ResourceBytes(indexNumber).value_or(std::string_view());
        WORD number = firstItemNumber;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!line.empty())
                paths.emplace(std::string(line), number++);
            start = end + 1;
        }
        return paths;
    }();
    return index;
}

} // namespace

std::optional<AppResource> FindAppResource(const std::string& bundlePath) {
    const auto found = Index().find(bundlePath);
    if (found == Index().end())
        return std::nullopt;
    const auto bytes = ResourceBytes(found->second);
    if (!bytes)
        return std::nullopt;
    return AppResource{*bytes, ContentTypeFor(bundlePath)};
}

} // namespace Tarnwick::Engine::Backend
