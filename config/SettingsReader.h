#pragma once

#include "config/AppConfig.h"
#include "config/SettingsXml.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::AppConfig {

// The record from the settings file, or the built-in values when there is no readable file
// (nothing is created on disk then). Empty after a failure (ID 25, after the inner reports):
// any missing piece makes the whole file unreadable.
std::unique_ptr<AppConfig> ReadAppConfig();

// The settings file's path as messages show it to the user (its name alone when the data folder
// is unknown).
std::string SettingsFilePathText();

// The setting `key` among the children of `settings` (first child whose "name" equals the key,
// whatever its element name). Numbers and booleans come from the element's own text, converted
// like std::stoi (a boolean is true exactly for 1); a text value is the content of the element's
// first child, joined with the CDATA or text children that directly follow it (a value holding
// "]]>" is written as several CDATA sections). The output is written only on success.
// IDs 26 (bool), 27 (integer), 29 (text).
bool RetrieveSettingValue(const XmlNode* settings, const std::string& key, bool* value);
bool RetrieveSettingValue(const XmlNode* settings, const std::string& key, std::int32_t* value);
bool RetrieveSettingValue(const XmlNode* settings, const std::string& key, std::string* value);

// The version entry of `type` ("app" or "config") among the children of `versions`, stored with
// SetVersion (whose refusal leaves the version unset but is no failure here). ID 30.
bool RetrieveVersionValue(const XmlNode* versions, const std::string& type, Version* version);

// The first child of `parent`, of any kind or name, with the attribute `name` = `value`
// (both compared byte by byte); null when there is none. ID 38.
XmlNode* XmlGetFirstChildWithAttr(const XmlNode* parent, const std::string& name,
                                  const std::string& value);

// The number of direct children of `node`, of every kind the parse kept. ID 39.
std::int32_t XmlGetNumChildren(const XmlNode* node);

// The first child element of `parent` named `name`, or null.
XmlNode* XmlGetFirstChildElement(const XmlNode* parent, const std::string& name);

} // namespace Tarnwick::AppConfig
