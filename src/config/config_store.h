#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace brivalo {

// The JSON object of config.json: `password_hash`, `engineer_name` and any further members,
// kept in the order they were read. An integer beyond 64 bits that was read is held as its text
// in a binary value, so that save_config writes it back exactly.
using ConfigRecord = nlohmann::ordered_json;

// password_hash = DEFAULT_PASSWORD_HASH, engineer_name = "".
ConfigRecord default_config();

// The record for this run: legacy migration, then config.json when it is usable (strict UTF-8
// JSON, an object with a text `password_hash`, nested at most 100 deep), else the default
// record. Never fails on content; throws FileError only when the configuration folder
// cannot be created. `unusable`, when given, tells whether a config.json was there but could
// not be used.
ConfigRecord load_config(bool* unusable = nullptr);

// Replaces config.json with the record (indent 2, ASCII only, no trailing newline);
// throws FileError.
void save_config(const ConfigRecord& record);

// The record written as save_config writes it.
QByteArray serialize_config(const ConfigRecord& record);

// A text member, decoded exactly, or an empty string when it is missing or not text.
QString text_member(const ConfigRecord& record, const char* key);
void set_text_member(ConfigRecord& record, const char* key, const QString& value);

} // namespace brivalo
