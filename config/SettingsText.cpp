#include "config/SettingsText.h"

#include "config/XmlPrinter.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace Tarnwick::AppConfig {
namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

std::optional<std::string> ReadFileBytes(const PathString& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::in | std::ios::binary);
    if (!in.is_open())
        return std::nullopt;
    std::string bytes;
    char chunk[16384];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // A read error (a folder in the file's place, an I/O fault) sets badbit; end of file does not.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> LoadSettingsText(const PathString& path) {
    std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes)
        return std::nullopt;
    std::string_view rest = *bytes;
    if (rest.starts_with(Utf8ByteOrderMark))
        rest.remove_prefix(Utf8ByteOrderMark.size());
    std::string text;
    text.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n')
            continue;
        text.push_back(rest[i]);
    }
    return text;
}

std::string PrintSettingsText(const XmlDocument& document, const std::string& declaration) {
    std::string printed = declaration.empty() ? std::string() : declaration + '\n';
    printed += PrintXml(document);
    std::string text;
    text.reserve(printed.size() + printed.size() / 16);
    for (char c : printed) {
        if (c == '\n')
            text.push_back('\r');
        text.push_back(c);
    }
    return text;
}

} // namespace Tarnwick::AppConfig
