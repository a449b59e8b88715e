#include "config/config_store.h"

#include "config/default_password.h"
#include "config/locations.h"
#include "core/text_file.h"

#include <QDir>
#include <QFile>

namespace brivalo {

namespace {

void migrate_legacy_config(const QString& target) {
    const QString legacy = QDir(app_root()).filePath(QString::fromLatin1(LEGACY_CONFIG_FILENAME));
    if (!QFile::exists(legacy) || QFile::exists(target))
        return;
    // Errors are ignored: once the copy exists, the legacy file is never looked at again.
    if (QFile::copy(legacy, target))
        QFile::remove(legacy);
}

std::optional<ConfigRecord> read_config(const QString& path) {
    if (!QFile::exists(path))
        return std::nullopt;
    try {
        const QByteArray bytes = read_file_bytes(path);
        // A byte-order mark is not JSON; the parser would skip it silently.
        if (bytes.startsWith("\xEF\xBB\xBF") || !is_valid_utf8(bytes))
            return std::nullopt;
        ConfigRecord record = ConfigRecord::parse(bytes.begin(), bytes.end());
        if (!record.is_object() || !record.contains("password_hash"))
            return std::nullopt;
        if (!record.contains("engineer_name"))
            record["engineer_name"] = "";
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

ConfigRecord default_config() {
    ConfigRecord record = ConfigRecord::object();
    record["password_hash"] = DEFAULT_PASSWORD_HASH;
    record["engineer_name"] = "";
    return record;
}

ConfigRecord load_config() {
    const QString path = config_path();
    migrate_legacy_config(path);
    return read_config(path).value_or(default_config());
}

QByteArray serialize_config(const ConfigRecord& record) {
    return QByteArray::fromStdString(record.dump(2, ' ', true));
}

void save_config(const ConfigRecord& record) {
    write_file_atomically(config_path(), serialize_config(record));
}

QString text_member(const ConfigRecord& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

void set_text_member(ConfigRecord& record, const char* key, const QString& value) {
    record[key] = value.toStdString();
}

} // namespace brivalo
