#pragma once

#include "config/config_json.h"

#include <QString>

namespace brivalo {

// The JSON object of config.json: `password_hash`, `engineer_name` and any further members,
// kept in the order they were read and held so that save_config writes back every value as it
// was read (see config_json.h).
using ConfigRecord = JsonValue;

// password_hash = DEFAULT_PASSWORD_HASH, engineer_name = "".
ConfigRecord default_config();

// The record for this run: legacy migration, then config.json when it is usable (a regular
// file of JSON text holding an object with a `password_hash` member), else the default record.
// Never waits for a FIFO and never fails on content; throws FileError only when the
// configuration folder cannot be created.
ConfigRecord load_config();

// What load_config found, for the configurator to say after the login that the file it had
// could not be used.
struct LoadedConfig {
    ConfigRecord record;
    bool unusable = false; // a config.json was there (or a FIFO or folder in its place), unused
};
LoadedConfig load_config_noting_unusable();

// Replaces config.json with the record (indent 2, ASCII only, no trailing newline); a new
// file is readable by its owner alone. Throws FileError.
void save_config(const ConfigRecord& record);

// The record written as save_config writes it.
QByteArray serialize_config(const ConfigRecord& record);

// A text member, decoded exactly, or an empty string when it is missing or not text (a
// `password_hash` that is not text therefore matches no password).
QString text_member(const ConfigRecord& record, const char* key);
void set_text_member(ConfigRecord& record, const char* key, const QString& value);

} // namespace brivalo
