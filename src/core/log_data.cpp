#include "core/log_data.h"

#include "core/file_io.h"
#include "core/utf8.h"

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

Limit decoded(const std::optional<QByteArrayView>& limit) {
    return limit ? Limit(decode_utf8(*limit)) : std::nullopt;
}

// The position of `name` in `records`, or NONE. A text with a lone surrogate has no UTF-8
// form, so no record holds it.
size_t position_of(const LogRecords& records, const QString& name) {
    if (!name.isValidUtf16())
        return LogRecords::NONE;
    return records.find(name.toUtf8());
}

LogData extracted(LogRecords records) {
    return LogData(std::make_shared<const LogRecords>(std::move(records)));
}

} // namespace

namespace detail {

const QRegularExpression& block_pattern() {
    static const QRegularExpression pattern(u"^\\{@BLOCK\\|(.+?)\\|"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The pattern \{@LIM\d+\|[^}]+\}\}, with \d as the digits Brivalo lists (DECIMAL_DIGIT_ZEROS)
// rather than those of the regular expression library's tables.
const QRegularExpression& lim_pattern() {
    static const QRegularExpression pattern = [] {
        QString digits;
        for (const char32_t zero : DECIMAL_DIGIT_ZEROS)
            digits += u"\\x{%1}-\\x{%2}"_s.arg(uint(zero), 0, 16).arg(uint(zero) + 9, 0, 16);
        return QRegularExpression(u"\\{@LIM["_s + digits + u"]+\\|[^}]+\\}\\}"_s,
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    return pattern;
}

} // namespace detail

const LogRecords& RecordsView::records() const {
    static const LogRecords none;
    return _records ? *_records : none;
}

qsizetype BlockList::size() const {
    return qsizetype(records().block_count());
}

QString BlockList::operator[](qsizetype i) const {
    return decode_utf8(records().name(records().block(size_t(i))));
}

qsizetype LimitMap::size() const {
    return qsizetype(records().name_count());
}

LimitMap::Entry LimitMap::operator[](qsizetype i) const {
    return {decode_utf8(records().name(size_t(i))), decoded(records().limit(size_t(i)))};
}

bool LimitMap::contains(const QString& name) const {
    return position_of(records(), name) != LogRecords::NONE;
}

Limit LimitMap::value(const QString& name) const {
    const size_t position = position_of(records(), name);
    return position == LogRecords::NONE ? std::nullopt : decoded(records().limit(position));
}

bool LogData::operator==(const LogData& other) const {
    // Stored spans are well-formed UTF-8, so equal bytes are equal text.
    const LogRecords& a = limits.records();
    const LogRecords& b = other.limits.records();
    if (a.name_count() != b.name_count() || a.block_count() != b.block_count())
        return false;
    for (size_t i = 0; i < a.name_count(); ++i)
        if (a.name(i) != b.name(i) || a.limit(i) != b.limit(i))
            return false;
    for (size_t i = 0; i < a.block_count(); ++i)
        if (a.block(i) != b.block(i))
            return false;
    return true;
}

// A LogData shows no lines, so none are counted.
LogData extract_data_from_utf8(QByteArrayView bytes) {
    return extracted(extract_records_from_utf8(bytes, Lines::Uncounted));
}

LogData extract_data_from_text(const QString& text) {
    return extract_data_from_utf8(text.toUtf8());
}

LogData extract_data_from_file(const std::filesystem::path& path) {
    return extracted(extract_records_from_file(path, Lines::Uncounted));
}

LogData extract_data_from_file(const QString& path) {
    return extract_data_from_file(to_fs_path(path));
}

} // namespace brivalo
