#include "config/SettingsWriter.h"

#include "config/AtomicFile.h"
#include "config/SettingKeys.h"
#include "config/SettingsDocument.h"
#include "config/SettingsReader.h"
#include "config/SettingsText.h"
#include "support/AppDataPath.h"
#include "support/Guarded.h"

#include <string_view>
#include <vector>

namespace Tarnwick::AppConfig {
namespace {

struct PoolText {
    char* data;
    std::size_t size;
};

// Copies a text into the document's pool, which then owns it. Texts end at their first zero
// byte, as C strings do: the parser stops there, so a zero byte in the file would make it
// unreadable.
PoolText PoolCopy(XmlDocument& document, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    // The terminating zero is copied too, so that an empty text is a valid copy.
    return {document.allocate_string(std::string(text).c_str(), text.size() + 1), text.size()};
}

XmlNode* MakeNode(XmlDocument& document, rapidxml::node_type type, std::string_view name = {},
                  std::string_view value = {}) {
    XmlNode* node = document.allocate_node(type);
    if (const PoolText copy = PoolCopy(document, name); copy.size > 0)
        node->name(copy.data, copy.size);
    if (const PoolText copy = PoolCopy(document, value); copy.size > 0)
        node->value(copy.data, copy.size);
    return node;
}

// The pieces of a text value, each of which fits one CDATA section: every "]]>" is cut between
// "]]" and ">". A value without "]]>" is one piece, an empty value one empty piece.
std::vector<std::string_view> CdataPieces(std::string_view value) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at = value.find("]]>"); at != std::string_view::npos;
         at = value.find("]]>", at + 1)) {
        pieces.push_back(value.substr(start, at + 2 - start));
        start = at + 2;
    }
    pieces.push_back(value.substr(start));
    return pieces;
}

// Builds the element and its attributes; `fillValue` adds the value once it is appended.
template <class FillValue>
bool AppendSetting(const GuardedOperation& operation, XmlDocument* document, XmlNode* settings,
                   const std::string& key, FillValue fillValue) {
    return Guarded(operation, false, [&] {
        if (document == nullptr)
            Raise("Invalid XML document.");
        if (settings == nullptr)
            Raise("Invalid settings XML node.");
        if (key.empty())
            Raise("Invalid setting name.");
        XmlNode* entry = MakeNode(*document, rapidxml::node_element, "setting");
        if (!AppendAllocateAttribute(document, entry, "name", key))
            Raise("Cannot append setting \"name\" attribute.");
        if (!AppendAllocateAttribute(document, entry, "firstinversion",
                                     std::to_string(SettingFirstInVersion(key))))
            Raise("Cannot append setting \"firstinversion\" attribute.");
        settings->append_node(entry);
        fillValue(*document, *entry);
        return true;
    });
}

template <class Value>
bool UpdateSetting(const GuardedOperation& operation, XmlDocument* document, XmlNode* settings,
                   bool overwrite, const std::string& key, const Value& value) {
    return Guarded(operation, false, [&] {
        XmlNode* existing = XmlGetFirstChildWithAttr(settings, "name", key);
        if (existing != nullptr && !overwrite)
            return true;
        // Later entries with the same key go too: left behind, the first of them would come
        // before the fresh entry and be what the next read finds.
        for (; existing != nullptr; existing = XmlGetFirstChildWithAttr(settings, "name", key))
            settings->remove_node(existing);
        if (!AppendSettingsNode(document, settings, key, value))
            Raise("Could not set setting : " + key + ".");
        return true;
    });
}

void AppendVersionEntry(XmlDocument& document, XmlNode& versions, const std::string& type,
                        const Version& version) {
    XmlNode* entry = MakeNode(document, rapidxml::node_element, "version");
    if (!AppendAllocateAttribute(&document, entry, "type", type))
        Raise("Could not set version type.");
    const struct {
        const char* name;
        std::string value;
    } parts[] = {
        {"major", std::to_string(version.GetMajor())},
        {"minor", std::to_string(version.GetMinor())},
        {"revision", std::to_string(version.GetRevision())},
        {"build", std::to_string(version.GetBuild())},
        {"full", version.GetFullVersion()},
    };
    for (const auto& part : parts) {
        if (!AppendAllocateAttribute(&document, entry, part.name, part.value))
            Raise(std::string("Could not set version part : ") + part.name + ".");
    }
    versions.append_node(entry);
}

XmlNode* FindOrAppendElement(XmlDocument& document, XmlNode& parent, const char* name) {
    if (XmlNode* found = XmlGetFirstChildElement(&parent, name))
        return found;
    XmlNode* made = MakeNode(document, rapidxml::node_element, name);
    parent.append_node(made);
    return made;
}

PathString ConfigFilePath() {
    PathString path;
    if (!GetAppDataPath(path, true, false))
        Raise("Could not get config file path.");
    return path + ConfigFileName;
}

void PutInPlace(const PathString& path, const XmlDocument& document,
                const std::string& declaration = {}) {
    if (!Platform::ReplaceFileAtomically(path, PrintSettingsText(document, declaration)))
        Raise("Cannot write to app config document.");
}

} // namespace

bool AppendAllocateAttribute(XmlDocument* document, XmlNode* element, const std::string& name,
                             const std::string& value) {
    return Guarded(Operation::AppendAllocateAttribute, false, [&] {
        if (document == nullptr)
            Raise("Invalid XML document.");
        if (element == nullptr)
            Raise("Invalid XML node.");
        if (name.empty())
            Raise("Invalid attribute name.");
        if (value.empty())
            Raise("Invalid attribute value.");
        const PoolText nameCopy = PoolCopy(*document, name);
        const PoolText valueCopy = PoolCopy(*document, value);
        element->append_attribute(document->allocate_attribute(nameCopy.data, valueCopy.data,
                                                               nameCopy.size, valueCopy.size));
        return true;
    });
}

bool AppendSettingsNode(XmlDocument* document, XmlNode* settings, const std::string& key,
                        bool value) {
    return AppendSetting(Operation::AppendBoolSettingsNode, document, settings, key,
                         [&](XmlDocument& doc, XmlNode& entry) {
                             const PoolText text = PoolCopy(doc, value ? "1" : "0");
                             entry.value(text.data, text.size);
                         });
}

bool AppendSettingsNode(XmlDocument* document, XmlNode* settings, const std::string& key,
                        std::int32_t value) {
    return AppendSetting(Operation::AppendIntegerSettingsNode, document, settings, key,
                         [&](XmlDocument& doc, XmlNode& entry) {
                             const PoolText text = PoolCopy(doc, std::to_string(value));
                             entry.value(text.data, text.size);
                         });
}

bool AppendSettingsNode(XmlDocument* document, XmlNode* settings, const std::string& key,
                        const std::string& value) {
    return AppendSetting(Operation::AppendTextSettingsNode, document, settings, key,
                         [&](XmlDocument& doc, XmlNode& entry) {
                             const std::string_view text =
                                 std::string_view(value).substr(0, value.find('\0'));
                             for (std::string_view piece : CdataPieces(text))
                                 entry.append_node(MakeNode(doc, rapidxml::node_cdata, {}, piece));
                         });
}

bool UpdateSettingsNodeValue(XmlDocument* document, XmlNode* settings, bool overwrite,
                             const std::string& key, bool value) {
    return UpdateSetting(Operation::UpdateBoolSettingsNodeValue, document, settings, overwrite, key,
                         value);
}

bool UpdateSettingsNodeValue(XmlDocument* document, XmlNode* settings, bool overwrite,
                             const std::string& key, std::int32_t value) {
    return UpdateSetting(Operation::UpdateIntegerSettingsNodeValue, document, settings, overwrite,
                         key, value);
}

bool UpdateSettingsNodeValue(XmlDocument* document, XmlNode* settings, bool overwrite,
                             const std::string& key, const std::string& value) {
    return UpdateSetting(Operation::UpdateTextSettingsNodeValue, document, settings, overwrite, key,
                         value);
}

bool WriteNewAppConfig(const AppConfig* config) {
    return Guarded(Operation::WriteNewAppConfig, false, [&] {
        if (config == nullptr)
            Raise("Could not retrieve app config.");
        XmlDocument document;
        XmlNode* declaration = MakeNode(document, rapidxml::node_declaration);
        document.append_node(declaration);
        AppendAllocateAttribute(&document, declaration, "version", "1.0");
        AppendAllocateAttribute(&document, declaration, "encoding", "utf-8");
        XmlNode* root = MakeNode(document, rapidxml::node_element, "tarnwick");
        document.append_node(root);
        XmlNode* versions = MakeNode(document, rapidxml::node_element, "versions");
        root->append_node(versions);
        AppendVersionEntry(document, *versions, "app", config->GetAppVersion());
        AppendVersionEntry(document, *versions, "config", config->GetConfigVersion());
        XmlNode* settings = MakeNode(document, rapidxml::node_element, "settings");
        root->append_node(settings);

        const auto append = [&](const std::string& key, const auto& value) {
            if (!AppendSettingsNode(&document, settings, key, value))
                Raise("Could not set setting : " + key + ".");
        };
        append(SettingIsSaveOnExit, config->GetIsSaveOnExit());
        append(SettingIsFirstSnapImmediate, config->GetIsFirstSnapImmediate());
        append(SettingNumSnaps, config->GetNumSnaps());
        append(SettingSnapsInterval, config->GetSnapsInterval());
        append(SettingSnapsTimeout, config->GetSnapsTimeout());
        append(SettingVboxPath, config->GetVboxPath());
        append(SettingVmName, config->GetVmName());
        append(SettingSnapsPrefix, config->GetSnapsPrefix());
        append(SettingIsKeepNewest, config->GetIsKeepNewest());
        append(SettingKeepNewest, config->GetKeepNewest());
        append(SettingIsNotifySeriesEnd, config->GetIsNotifySeriesEnd());
        append(SettingIsDescribeSnapshots, config->GetIsDescribeSnapshots());
        append(SettingIsTakeLive, config->GetIsTakeLive());
        append(SettingIsContinueNumbering, config->GetIsContinueNumbering());
        append(SettingIsRetryBusy, config->GetIsRetryBusy());

        PutInPlace(ConfigFilePath(), document);
        return true;
    });
}

bool WriteAppConfig(const AppConfig* config, bool isExiting) {
    return Guarded(Operation::WriteAppConfig, false, [&] {
        if (config == nullptr)
            Raise("Could not retrieve app config.");
        const PathString path = ConfigFilePath();

        const std::optional<std::string> text = LoadSettingsText(path);
        const auto writeNew = [&] {
            if (!WriteNewAppConfig(config))
                Raise("Could not write new app config document.");
            return true;
        };
        if (!text)
            return writeNew();
        SettingsDocument parsed(*text);
        XmlDocument& document = parsed.Document();

        // The declaration first, then the root alone. The declaration is kept as written: it is
        // no node of the parsed document, and nothing reads it.
        XmlNode* root = XmlGetFirstChildElement(&document, "tarnwick");
        if (parsed.Declaration().empty() || XmlGetNumChildren(&document) != 1 || root == nullptr)
            return writeNew();

        XmlNode* versions = FindOrAppendElement(document, *root, "versions");
        if (XmlGetFirstChildWithAttr(versions, "type", "app") == nullptr)
            AppendVersionEntry(document, *versions, "app", config->GetAppVersion());
        if (XmlGetFirstChildWithAttr(versions, "type", "config") == nullptr)
            AppendVersionEntry(document, *versions, "config", config->GetConfigVersion());
        XmlNode* settings = FindOrAppendElement(document, *root, "settings");

        // Closing the window without save-on-exit records only that choice.
        const bool overwrite = !isExiting || config->GetIsSaveOnExit();
        const auto update = [&](const std::string& key, bool keyOverwrite, const auto& value) {
            if (!UpdateSettingsNodeValue(&document, settings, keyOverwrite, key, value))
                Raise("Could not update setting : " + key + ".");
        };
        update(SettingIsSaveOnExit, true, config->GetIsSaveOnExit());
        update(SettingIsFirstSnapImmediate, overwrite, config->GetIsFirstSnapImmediate());
        update(SettingNumSnaps, overwrite, config->GetNumSnaps());
        update(SettingSnapsInterval, overwrite, config->GetSnapsInterval());
        update(SettingSnapsTimeout, overwrite, config->GetSnapsTimeout());
        update(SettingVboxPath, overwrite, config->GetVboxPath());
        update(SettingVmName, overwrite, config->GetVmName());
        update(SettingSnapsPrefix, overwrite, config->GetSnapsPrefix());
        // A file from before these settings gains them only when the whole record is saved:
        // closing the window with save-on-exit off records that choice and nothing else.
        if (overwrite) {
            update(SettingIsKeepNewest, true, config->GetIsKeepNewest());
            update(SettingKeepNewest, true, config->GetKeepNewest());
            update(SettingIsNotifySeriesEnd, true, config->GetIsNotifySeriesEnd());
            update(SettingIsDescribeSnapshots, true, config->GetIsDescribeSnapshots());
            update(SettingIsTakeLive, true, config->GetIsTakeLive());
            update(SettingIsContinueNumbering, true, config->GetIsContinueNumbering());
            update(SettingIsRetryBusy, true, config->GetIsRetryBusy());
        }

        PutInPlace(path, document, parsed.Declaration());
        return true;
    });
}

} // namespace Tarnwick::AppConfig
