#pragma once

#include "config/AppConfig.h"
#include "config/SettingsXml.h"

#include <cstdint>
#include <string>

namespace Tarnwick::AppConfig {

// Stores the record in the settings file. A well-formed file is updated in place: whatever this
// program does not write itself (other elements, other settings, the recorded versions) stays.
// Any other file that parses is replaced by a fresh document; one that does not parse is left
// untouched and the save fails. `isExiting` (the main window is closing) with save-on-exit off
// replaces only "is_save_on_exit" (a missing one of the first eight settings is still added; the
// later settings are not). The new file is put in place atomically. ID 36.
bool WriteAppConfig(const AppConfig* config, bool isExiting);

// Builds a complete new document from the record and puts it in place of the file. ID 37.
bool WriteNewAppConfig(const AppConfig* config);

// With `overwrite` the entries of `settings` named `key` are replaced by one fresh entry at the
// end; without it an existing entry is kept. A missing entry is appended either way.
// IDs 32 (bool), 33 (integer), 35 (text).
bool UpdateSettingsNodeValue(XmlDocument* document, XmlNode* settings, bool overwrite,
                             const std::string& key, bool value);
bool UpdateSettingsNodeValue(XmlDocument* document, XmlNode* settings, bool overwrite,
                             const std::string& key, std::int32_t value);
bool UpdateSettingsNodeValue(XmlDocument* document, XmlNode* settings, bool overwrite,
                             const std::string& key, const std::string& value);
// A string literal would otherwise silently pick the bool overload.
bool UpdateSettingsNodeValue(XmlDocument*, XmlNode*, bool, const std::string&,
                             const char*) = delete;

// Appends <setting name="key" firstinversion="N"> as the last child of `settings`, N being the
// version the setting came with (SettingFirstInVersion): a number or boolean ("1"/"0") as its
// text, a text value as CDATA (split into several sections where the value holds "]]>", so that
// it reads back unchanged). IDs 18 (bool), 19 (integer), 21 (text).
bool AppendSettingsNode(XmlDocument* document, XmlNode* settings, const std::string& key,
                        bool value);
bool AppendSettingsNode(XmlDocument* document, XmlNode* settings, const std::string& key,
                        std::int32_t value);
bool AppendSettingsNode(XmlDocument* document, XmlNode* settings, const std::string& key,
                        const std::string& value);
bool AppendSettingsNode(XmlDocument*, XmlNode*, const std::string&, const char*) = delete;

// Appends the attribute name="value" to `element`, both copied into the document. ID 22.
bool AppendAllocateAttribute(XmlDocument* document, XmlNode* element, const std::string& name,
                             const std::string& value);

} // namespace Tarnwick::AppConfig
