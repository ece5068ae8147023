// libFuzzer target: every input is written as the settings file (a real file) and read as
// Tarnwick reads it at start. A file the reader takes must save both ways (explicitly, and on
// exit with save-on-exit off) and read back as the record saved, and saving again must settle
// on the same bytes. A file the reader refuses must say why, and a save that fails over it must
// leave it as it was. The nesting limit is checked against RapidXML itself: inputs are small
// enough for its recursion, and a file it parses must be refused for nesting exactly when it
// nests deeper than the limit. Anything else aborts, so libFuzzer keeps the input.

#include "config/AppConfig.h"
#include "config/SettingsDocument.h"
#include "config/SettingsReader.h"
#include "config/SettingsWriter.h"
#include "config/XmlPrescan.h"
#include "support/ErrorReporter.h"
#include "support/MainThread.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Tarnwick;

namespace {

std::filesystem::path dataHome;
std::filesystem::path settingsPath;
std::vector<std::string> reports;
std::string input;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** settings round trip: %s\n", what.c_str());
    for (const std::string& report : reports)
        std::fprintf(stderr, "report: %s\n", report.c_str());
    std::fprintf(stderr, "settings file now:\n%s\n", input.c_str());
    std::abort();
}

void WriteFile(const std::string& bytes) {
    std::ofstream out(settingsPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        Fail("cannot write the settings file");
}

std::string ReadFile() {
    std::ifstream in(settingsPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string VersionText(const Version& version) {
    return std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()) + "." +
           std::to_string(version.GetRevision()) + "." + std::to_string(version.GetBuild()) +
           (version.IsSet() ? "" : " unset");
}

std::string Describe(const AppConfig::AppConfig& c) {
    return "app " + VersionText(c.GetAppVersion()) + ", config " +
           VersionText(c.GetConfigVersion()) + ", " + std::to_string(c.GetIsSaveOnExit()) +
           std::to_string(c.GetIsFirstSnapImmediate()) + ", " + std::to_string(c.GetNumSnaps()) +
           ", " + std::to_string(c.GetSnapsInterval()) + ", " +
           std::to_string(c.GetSnapsTimeout()) + ", [" + c.GetVboxPath() + "], [" + c.GetVmName() +
           "], [" + c.GetSnapsPrefix() + "], " + std::to_string(c.GetIsKeepNewest()) + ", " +
           std::to_string(c.GetKeepNewest());
}

void Copy(const AppConfig::AppConfig& from, AppConfig::AppConfig& to) {
    const auto copyVersion = [](const Version& source, Version& target) {
        if (source.IsSet())
            target.SetVersion(source.GetMajor(), source.GetMinor(), source.GetRevision(),
                              source.GetBuild());
    };
    copyVersion(from.GetAppVersion(), to.AppVersion());
    copyVersion(from.GetConfigVersion(), to.ConfigVersion());
    to.SetIsSaveOnExit(from.GetIsSaveOnExit());
    to.SetIsFirstSnapImmediate(from.GetIsFirstSnapImmediate());
    to.SetNumSnaps(from.GetNumSnaps());
    to.SetSnapsInterval(from.GetSnapsInterval());
    to.SetSnapsTimeout(from.GetSnapsTimeout());
    to.SetVboxPath(from.GetVboxPath());
    to.SetVmName(from.GetVmName());
    to.SetSnapsPrefix(from.GetSnapsPrefix());
    to.SetIsKeepNewest(from.GetIsKeepNewest());
    to.SetKeepNewest(from.GetKeepNewest());
}

void Save(const AppConfig::AppConfig& config, bool isExiting, const char* what) {
    if (!AppConfig::WriteAppConfig(&config, isExiting))
        Fail(std::string("an accepted file could not be saved: ") + what);
    if (!reports.empty())
        Fail(std::string("a save reported an error: ") + what);
}

// Saves over the file as read, reads back, and saves twice more: the last two files must be
// equal (a replaced entry moves to the end, so the first save may still move things).
void CheckSave(const AppConfig::AppConfig& read, bool isExiting, const char* what) {
    WriteFile(input);
    AppConfig::AppConfig saved;
    Copy(read, saved);
    if (isExiting)
        saved.SetIsSaveOnExit(false); // only that setting is replaced then
    Save(saved, isExiting, what);
    const std::unique_ptr<AppConfig::AppConfig> back = AppConfig::ReadAppConfig();
    if (back == nullptr)
        Fail(std::string("a saved file was refused: ") + what + "\n" + ReadFile());
    if (Describe(*back) != Describe(saved))
        Fail(std::string("the record changed: ") + what + "\nsaved " + Describe(saved) +
             "\nread  " + Describe(*back) + "\n" + ReadFile());
    Save(saved, isExiting, what);
    const std::string twice = ReadFile();
    Save(saved, isExiting, what);
    if (ReadFile() != twice)
        Fail(std::string("saving again changed the file: ") + what + "\n" + twice + "\n---\n" +
             ReadFile());
}

int ElementDepth(const AppConfig::XmlNode& document) {
    int deepest = 0;
    int depth = 0;
    const AppConfig::XmlNode* node = document.first_node();
    while (node != nullptr) {
        if (node->type() == rapidxml::node_element)
            deepest = std::max(deepest, depth + 1);
        if (node->first_node() != nullptr) {
            ++depth;
            node = node->first_node();
            continue;
        }
        while (node != nullptr && node->next_sibling() == nullptr) {
            node = node->parent();
            --depth;
            if (node == &document)
                return deepest;
        }
        if (node != nullptr)
            node = node->next_sibling();
    }
    return deepest;
}

void CheckNestingLimit() {
    if (input.find('\0') != std::string::npos)
        return; // refused before any parse; RapidXML would stop at the zero
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back('\0');
    AppConfig::XmlDocument unchecked;
    try {
        unchecked.parse<AppConfig::SettingsDocument::ParseFlags>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return;
    }
    const int depth = ElementDepth(unchecked);
    std::string refusal;
    try {
        AppConfig::SettingsDocument checked(input);
    } catch (const std::string& reason) {
        refusal = reason;
    }
    const bool refusedForDepth = refusal.starts_with("elements nested");
    if (!refusal.empty() && !refusedForDepth && !refusal.starts_with("character reference"))
        Fail("a file the parser takes was refused: " + refusal);
    if (refusedForDepth != (depth > AppConfig::MaxElementDepth))
        Fail("nesting " + std::to_string(depth) + " deep, refused: [" + refusal + "]");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/tarnwick-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    dataHome = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dataHome, ignored);
    });
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    ::setenv("HOME", dataHome.c_str(), 1);
    const std::filesystem::path folder = dataHome / "Brackenholt" / "Tarnwick";
    std::filesystem::create_directories(folder);
    settingsPath = folder / "Tarnwick.config";
    // Millions of refused inputs would fill the error log; the reports are collected instead.
    std::filesystem::create_symlink("/dev/null", folder / "Error.log");

    MainThreadId = std::this_thread::get_id();
    SetErrorPresenter([](const std::string&, std::int32_t id, const std::string& message) {
        reports.push_back(std::to_string(id) + " " + message);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input.assign(reinterpret_cast<const char*>(data), size);
    CheckNestingLimit();
    reports.clear();
    WriteFile(input);
    const std::unique_ptr<AppConfig::AppConfig> read = AppConfig::ReadAppConfig();
    if (read == nullptr) {
        if (reports.empty())
            Fail("a refused file gave no reason");
        AppConfig::AppConfig config;
        config.SetAppVersion();
        config.SetConfigVersion();
        config.SetSnapsPrefix("Fuzz_");
        if (!AppConfig::WriteAppConfig(&config, false) && ReadFile() != input)
            Fail("a failed save changed the file");
        return 0;
    }
    if (!reports.empty())
        Fail("an accepted file gave a report");
    CheckSave(*read, false, "explicit save");
    CheckSave(*read, true, "save on exit");
    return 0;
}
