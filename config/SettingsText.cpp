#include "config/SettingsText.h"

#include "config/XmlPrinter.h"
#include "support/FileSystem.h"
#include "support/Guarded.h"

#include <exception>
#include <filesystem>
#include <string_view>

namespace Tarnwick::AppConfig {
namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::string PathText(const PathString& path) {
    try {
        return std::filesystem::path(path).string();
    } catch (const std::exception&) {
        // A name the narrow encoding cannot hold: its last part is still a useful hint.
        return "Tarnwick.config";
    }
}

std::optional<std::string> LoadSettingsText(const PathString& path) {
    const SmallFileRead read = ReadSmallRegularFile(path, SettingsFileSizeLimit);
    if (read.outcome == SmallFileRead::Outcome::Missing)
        return std::nullopt;
    if (read.outcome == SmallFileRead::Outcome::Refused)
        Raise("The settings file \"" + PathText(path) + "\" cannot be read: " + read.reason + ".");
    std::string_view rest = read.bytes;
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
