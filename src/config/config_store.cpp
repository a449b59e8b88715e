#include "config/config_store.h"

#include "config/default_password.h"
#include "config/locations.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/qstr.h"
#include "core/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace brivalo {

namespace {

// The whole content of a regular file, or nothing when it cannot be read. A FIFO or a device
// in its place is refused at once: opening one could wait for a writer forever.
std::optional<QByteArray> read_regular_file(const QString& path) {
    try {
        return read_file_bytes(to_fs_path(path));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// config.json holds the password digest: a new one is for its owner's eyes alone.
void write_config_file(const QString& path, const QByteArray& bytes) {
    write_file_atomically(path, bytes, NewFileAccess::OwnerOnly);
}

// Moves the legacy file into the configuration folder when there is no configuration file
// yet, and returns its content for this run. When it cannot be copied (a full disk), it is
// read where it is and stays there, so the next start tries again. Once the copy exists, the
// legacy file is never looked at again, even when it could not be deleted.
std::optional<QByteArray> migrate_legacy_config(const QString& target) {
    const QString legacy = QDir(app_root()).filePath(qstr(LEGACY_CONFIG_FILENAME));
    if (!QFile::exists(legacy) || QFile::exists(target))
        return std::nullopt;
    std::optional<QByteArray> bytes = read_regular_file(legacy);
    if (!bytes)
        return std::nullopt;
    try {
        write_config_file(target, *bytes);
        QFile::remove(legacy);
    } catch (const FileError&) {
        // Read where it is; the next start tries the copy again.
    }
    return bytes;
}

std::optional<ConfigRecord> usable_record(const QByteArray& bytes) {
    std::optional<ConfigRecord> record = parse_json(bytes);
    if (!record || !record->is_object() || !record->contains("password_hash"))
        return std::nullopt;
    if (!record->contains("engineer_name"))
        (*record)["engineer_name"] = "";
    return record;
}

} // namespace

ConfigRecord default_config() {
    ConfigRecord record = ConfigRecord::object();
    record["password_hash"] = DEFAULT_PASSWORD_HASH;
    record["engineer_name"] = "";
    return record;
}

ConfigRecord load_config() {
    return load_config_noting_unusable().record;
}

LoadedConfig load_config_noting_unusable() {
    const QString path = config_path();
    std::optional<QByteArray> bytes;
    try {
        bytes = migrate_legacy_config(path);
        if (!bytes)
            bytes = read_regular_file(path);
        if (std::optional<ConfigRecord> record = bytes ? usable_record(*bytes) : std::nullopt)
            return {std::move(*record), false};
    } catch (const std::bad_alloc&) {
        // A file too large for memory is no more usable than a broken one.
    }
    // A FIFO or a folder in its place counts too.
    return {default_config(), bytes.has_value() || QFileInfo::exists(path)};
}

QByteArray serialize_config(const ConfigRecord& record) {
    return write_json(record);
}

void save_config(const ConfigRecord& record) {
    write_config_file(config_path(), serialize_config(record));
}

QString text_member(const ConfigRecord& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return {};
    return json_string_text(found->get_ref<const std::string&>());
}

void set_text_member(ConfigRecord& record, const char* key, const QString& value) {
    record[key] = json_string_value(value);
}

} // namespace brivalo
