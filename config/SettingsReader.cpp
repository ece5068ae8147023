#include "config/SettingsReader.h"

#include "config/SettingDefaults.h"
#include "config/SettingKeys.h"
#include "config/SettingsDocument.h"
#include "config/SettingsText.h"
#include "config/StoiLike.h"
#include "support/AppDataPath.h"
#include "support/Guarded.h"

#include <string_view>

namespace Tarnwick::AppConfig {
namespace {

std::string_view ValueOf(const XmlNode& node) {
    return {node.value(), node.value_size()};
}

std::string_view ValueOf(const XmlAttribute& attribute) {
    return {attribute.value(), attribute.value_size()};
}

XmlNode* FindSetting(const XmlNode* settings, const std::string& key, const void* output) {
    if (settings == nullptr)
        Raise("Invalid XML node parent.");
    if (output == nullptr)
        Raise("Invalid value pointer.");
    XmlNode* entry = XmlGetFirstChildWithAttr(settings, "name", key);
    if (entry == nullptr)
        Raise("Could not find \"" + key + "\" setting in parsed XML.");
    return entry;
}

// The element's own text: its first run of plain text with references resolved (a CDATA section
// does not count).
std::int32_t IntegerSetting(const XmlNode* settings, const std::string& key, const void* output) {
    return StoiLike(ValueOf(*FindSetting(settings, key, output)));
}

bool IsTextNode(const XmlNode& node) {
    return node.type() == rapidxml::node_cdata || node.type() == rapidxml::node_data;
}

std::int32_t VersionPart(const XmlNode& entry, const char* part) {
    const XmlAttribute* attribute = entry.first_attribute(part);
    if (attribute == nullptr)
        Raise(std::string("Missing version part : ") + part + ".");
    return StoiLike(ValueOf(*attribute));
}

void ApplyBuiltInValues(AppConfig& config) {
    config.SetAppVersion();
    config.SetConfigVersion();
    config.SetIsSaveOnExit(DefaultIsSaveOnExit);
    config.SetIsFirstSnapImmediate(DefaultIsFirstSnapImmediate);
    config.SetNumSnaps(DefaultNumSnaps);
    config.SetSnapsInterval(DefaultSnapsInterval);
    config.SetSnapsTimeout(DefaultSnapsTimeout);
    config.SetVboxPath(DefaultVboxPath());
    config.SetVmName(DefaultVmName);
    config.SetSnapsPrefix(DefaultSnapsPrefix);
    config.SetIsKeepNewest(DefaultIsKeepNewest);
    config.SetKeepNewest(DefaultKeepNewest);
    config.SetIsNotifySeriesEnd(DefaultIsNotifySeriesEnd);
    config.SetIsDescribeSnapshots(DefaultIsDescribeSnapshots);
    config.SetIsTakeLive(DefaultIsTakeLive);
    config.SetIsContinueNumbering(DefaultIsContinueNumbering);
    config.SetIsRetryBusy(DefaultIsRetryBusy);
}

} // namespace

XmlNode* XmlGetFirstChildWithAttr(const XmlNode* parent, const std::string& name,
                                  const std::string& value) {
    return Guarded(
        Operation::XmlGetFirstChildWithAttr, static_cast<XmlNode*>(nullptr), [&]() -> XmlNode* {
            if (parent == nullptr)
                Raise("Invalid XML node parent.");
            for (XmlNode* child = parent->first_node(); child != nullptr;
                 child = child->next_sibling()) {
                const XmlAttribute* attribute = child->first_attribute(name.data(), name.size());
                if (attribute != nullptr && ValueOf(*attribute) == value)
                    return child;
            }
            return nullptr;
        });
}

std::int32_t XmlGetNumChildren(const XmlNode* node) {
    return Guarded(Operation::XmlGetNumChildren, std::int32_t{0}, [&] {
        if (node == nullptr)
            Raise("Invalid XML node.");
        std::int32_t count = 0;
        for (const XmlNode* child = node->first_node(); child != nullptr;
             child = child->next_sibling())
            ++count;
        return count;
    });
}

XmlNode* XmlGetFirstChildElement(const XmlNode* parent, const std::string& name) {
    for (XmlNode* child = parent->first_node(name.data(), name.size()); child != nullptr;
         child = child->next_sibling(name.data(), name.size())) {
        if (child->type() == rapidxml::node_element)
            return child;
    }
    return nullptr;
}

bool RetrieveSettingValue(const XmlNode* settings, const std::string& key, bool* value) {
    return Guarded(Operation::RetrieveBoolSettingValue, false, [&] {
        *value = IntegerSetting(settings, key, value) == 1;
        return true;
    });
}

bool RetrieveSettingValue(const XmlNode* settings, const std::string& key, std::int32_t* value) {
    return Guarded(Operation::RetrieveIntegerSettingValue, false, [&] {
        *value = IntegerSetting(settings, key, value);
        return true;
    });
}

bool RetrieveSettingValue(const XmlNode* settings, const std::string& key, std::string* value) {
    return Guarded(Operation::RetrieveTextSettingValue, false, [&] {
        const XmlNode* entry = FindSetting(settings, key, value);
        const XmlNode* first = entry->first_node();
        if (first == nullptr)
            Raise("Could not find CDATA node.");
        std::string text(ValueOf(*first));
        // A value holding "]]>" is stored as consecutive CDATA sections.
        if (IsTextNode(*first)) {
            for (const XmlNode* next = first->next_sibling(); next != nullptr && IsTextNode(*next);
                 next = next->next_sibling())
                text += ValueOf(*next);
        }
        *value = std::move(text);
        return true;
    });
}

bool RetrieveVersionValue(const XmlNode* versions, const std::string& type, Version* version) {
    return Guarded(Operation::RetrieveVersionValue, false, [&] {
        if (versions == nullptr)
            Raise("Invalid XML node parent.");
        if (version == nullptr)
            Raise("Invalid version instance.");
        const XmlNode* entry = XmlGetFirstChildWithAttr(versions, "type", type);
        if (entry == nullptr)
            Raise("Could not find \"" + type + "\" version type in parsed XML.");
        const std::int32_t major = VersionPart(*entry, "major");
        const std::int32_t minor = VersionPart(*entry, "minor");
        const std::int32_t revision = VersionPart(*entry, "revision");
        const std::int32_t build = VersionPart(*entry, "build");
        version->SetVersion(major, minor, revision, build);
        return true;
    });
}

std::string SettingsFilePathText() {
    PathString path;
    if (!GetAppDataPath(path, false, true))
        path.clear();
    return PathText(path + ConfigFileName);
}

std::unique_ptr<AppConfig> ReadAppConfig() {
    return Guarded(Operation::ReadAppConfig, std::unique_ptr<AppConfig>(), [] {
        auto config = std::make_unique<AppConfig>();

        PathString path;
        if (!GetAppDataPath(path, false, false))
            Raise("Could not get config file path.");
        path += ConfigFileName;

        const std::optional<std::string> text = LoadSettingsText(path);
        if (!text) {
            ApplyBuiltInValues(*config);
            return config;
        }
        SettingsDocument parsed(*text);
        const XmlNode* root = XmlGetFirstChildElement(&parsed.Document(), "tarnwick");
        if (root == nullptr)
            Raise("Could not find \"tarnwick\" node.");
        const XmlNode* versions = XmlGetFirstChildElement(root, "versions");
        if (versions == nullptr)
            Raise("Could not find \"versions\" node.");
        if (!RetrieveVersionValue(versions, "app", &config->AppVersion()))
            Raise("Cannot retrieve app version.");
        if (!RetrieveVersionValue(versions, "config", &config->ConfigVersion()))
            Raise("Cannot retrieve config version.");
        if (!config->GetAppVersion().IsSet())
            Raise("Could not obtain app version from config document.");
        if (!config->GetConfigVersion().IsSet())
            Raise("Could not obtain config version from config document.");

        const XmlNode* settings = XmlGetFirstChildElement(root, "settings");
        if (settings == nullptr)
            Raise("Could not find \"settings\" node.");
        bool isSaveOnExit = false, isFirstSnapImmediate = false;
        std::int32_t numSnaps = 0, snapsInterval = 0, snapsTimeout = 0;
        std::string vboxPath, vmName, snapsPrefix;
        const auto retrieve = [&](const std::string& key, auto* value) {
            if (!RetrieveSettingValue(settings, key, value))
                Raise("Could not retrieve \"" + key + "\".");
        };
        retrieve(SettingIsSaveOnExit, &isSaveOnExit);
        retrieve(SettingIsFirstSnapImmediate, &isFirstSnapImmediate);
        retrieve(SettingNumSnaps, &numSnaps);
        retrieve(SettingSnapsInterval, &snapsInterval);
        retrieve(SettingSnapsTimeout, &snapsTimeout);
        retrieve(SettingVboxPath, &vboxPath);
        retrieve(SettingVmName, &vmName);
        retrieve(SettingSnapsPrefix, &snapsPrefix);
        // Settings that came later: a file written before them lacks them and reads with their
        // defaults. One that is there must read like the others.
        bool isKeepNewest = DefaultIsKeepNewest;
        std::int32_t keepNewest = DefaultKeepNewest;
        bool isNotifySeriesEnd = DefaultIsNotifySeriesEnd;
        bool isDescribeSnapshots = DefaultIsDescribeSnapshots;
        bool isTakeLive = DefaultIsTakeLive;
        bool isContinueNumbering = DefaultIsContinueNumbering;
        bool isRetryBusy = DefaultIsRetryBusy;
        const auto retrieveIfPresent = [&](const std::string& key, auto* value) {
            if (XmlGetFirstChildWithAttr(settings, "name", key) != nullptr)
                retrieve(key, value);
        };
        retrieveIfPresent(SettingIsKeepNewest, &isKeepNewest);
        retrieveIfPresent(SettingKeepNewest, &keepNewest);
        retrieveIfPresent(SettingIsNotifySeriesEnd, &isNotifySeriesEnd);
        retrieveIfPresent(SettingIsDescribeSnapshots, &isDescribeSnapshots);
        retrieveIfPresent(SettingIsTakeLive, &isTakeLive);
        retrieveIfPresent(SettingIsContinueNumbering, &isContinueNumbering);
        retrieveIfPresent(SettingIsRetryBusy, &isRetryBusy);

        // Only a complete set is stored; the numeric setters clamp silently.
        config->SetIsSaveOnExit(isSaveOnExit);
        config->SetIsFirstSnapImmediate(isFirstSnapImmediate);
        config->SetNumSnaps(numSnaps);
        config->SetSnapsInterval(snapsInterval);
        config->SetSnapsTimeout(snapsTimeout);
        config->SetVboxPath(std::move(vboxPath));
        config->SetVmName(std::move(vmName));
        config->SetSnapsPrefix(std::move(snapsPrefix));
        config->SetIsKeepNewest(isKeepNewest);
        config->SetKeepNewest(keepNewest);
        config->SetIsNotifySeriesEnd(isNotifySeriesEnd);
        config->SetIsDescribeSnapshots(isDescribeSnapshots);
        config->SetIsTakeLive(isTakeLive);
        config->SetIsContinueNumbering(isContinueNumbering);
        config->SetIsRetryBusy(isRetryBusy);
        return config;
    });
}

} // namespace Tarnwick::AppConfig
