#include "config/config_store.h"

#include "config/default_password.h"
#include "config/locations.h"
#include "core/file_io.h"
#include "core/utf8.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <vector>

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

// Nesting beyond this makes a file unusable. A real record is two or three levels deep; the
// limit keeps hostile files from exhausting the stack or taking ages to write back.
constexpr std::size_t MAX_DEPTH = 100;

// JSON integers have no size limit, but the parser keeps those beyond 64 bits as doubles. Such
// an integer is kept as its text in a binary value of this subtype, which JSON text never
// yields, and written back as that text.
constexpr std::uint64_t EXACT_INTEGER = 0x696e74; // "int"

bool is_integer_text(const std::string& text) {
    return text.find_first_of(".eE") == std::string::npos;
}

// Builds the record from the parser's events without recursion, moving every value into
// place. Returning false from an event ends the parse as a failure.
class RecordBuilder {
public:
    using string_t = ConfigRecord::string_t;

    ConfigRecord take() { return std::move(_root); }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(ConfigRecord::number_integer_t value) { return add(value); }
    bool number_unsigned(ConfigRecord::number_unsigned_t value) { return add(value); }
    bool number_float(ConfigRecord::number_float_t value, const string_t& text) {
        if (is_integer_text(text))
            return add(ConfigRecord::binary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                            EXACT_INTEGER));
        return add(value);
    }
    bool string(string_t& value) { return add(std::move(value)); }
    bool binary(ConfigRecord::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(ConfigRecord::object()); }
    bool key(string_t& key) {
        // A repeated key keeps its first place and takes the last value.
        _member = &(*_open.back())[key];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(ConfigRecord::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // Puts `value` where the text has it and returns where it now lives.
    ConfigRecord* place(ConfigRecord&& value) {
        if (_open.empty()) {
            _root = std::move(value);
            return &_root;
        }
        ConfigRecord& parent = *_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *_member = std::move(value);
        return _member;
    }
    bool add(ConfigRecord&& value) {
        place(std::move(value));
        return true;
    }
    bool open(ConfigRecord&& container) {
        if (_open.size() >= MAX_DEPTH)
            return false;
        _open.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        _open.pop_back();
        return true;
    }

    ConfigRecord _root;
    std::vector<ConfigRecord*> _open; // the containers not yet closed, innermost last
    ConfigRecord* _member = nullptr;  // the object member whose value comes next
};

std::optional<ConfigRecord> read_config(const QString& path) {
    if (!QFile::exists(path))
        return std::nullopt;
    try {
        const QByteArray bytes = read_file_bytes(path);
        // A byte-order mark is not JSON; the parser would skip it silently. It would also take
        // a NUL byte for the end of the text, and JSON text never holds one.
        if (bytes.startsWith("\xEF\xBB\xBF") || bytes.contains('\0') || !is_valid_utf8(bytes))
            return std::nullopt;
        RecordBuilder builder;
        if (!ConfigRecord::sax_parse(bytes.begin(), bytes.end(), &builder))
            return std::nullopt;
        ConfigRecord record = builder.take();
        // Without a text digest no password could ever open the gate.
        if (!record.is_object() || !record.contains("password_hash") ||
            !record["password_hash"].is_string())
            return std::nullopt;
        if (!record.contains("engineer_name"))
            record["engineer_name"] = "";
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes `value` as dump(2, ' ', true) would, with exact integers as their text.
void write_value(const ConfigRecord& value, int depth, std::string& out) {
    const bool object = value.is_object();
    if (value.is_binary() && value.get_binary().has_subtype() &&
        value.get_binary().subtype() == EXACT_INTEGER) {
        out.append(value.get_binary().begin(), value.get_binary().end());
        return;
    }
    if (!value.is_structured() || value.empty()) {
        out += value.dump(-1, ' ', true);
        return;
    }
    out += object ? "{\n" : "[\n";
    bool first = true;
    for (const auto& item : value.items()) {
        if (!first)
            out += ",\n";
        first = false;
        out.append(2 * (depth + 1), ' ');
        if (object)
            out += ConfigRecord(item.key()).dump(-1, ' ', true) + ": ";
        write_value(item.value(), depth + 1, out);
    }
    out += '\n';
    out.append(2 * depth, ' ');
    out += object ? '}' : ']';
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
    std::string out;
    write_value(record, 0, out);
    return QByteArray::fromStdString(out);
}

void save_config(const ConfigRecord& record) {
    write_file_atomically(config_path(), serialize_config(record));
}

QString text_member(const ConfigRecord& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return {};
    // Decoded exactly: a leading U+FEFF is part of the text (QString::fromStdString drops it).
    return decode_utf8(found->get_ref<const std::string&>());
}

void set_text_member(ConfigRecord& record, const char* key, const QString& value) {
    record[key] = value.toStdString();
}

} // namespace brivalo
