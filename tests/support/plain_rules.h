#pragma once

// Brivalo's extraction rules written out plainly over decoded text, for holding the scanner to
// them, and random logs built from the pieces that matter.

#include "core/log_data.h"
#include "core/log_scanner.h"
#include "core/utf8.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <iterator>
#include <optional>
#include <utility>

namespace brivalo::test {

// The names of `blocks`, in their order.
inline QStringList names(const BlockList& blocks) {
    return QStringList(blocks.begin(), blocks.end());
}

// A block list and a limit map in plain containers, for the rules written out plainly.
struct PlainLog {
    QStringList blocks;
    QList<std::pair<QString, Limit>> limits; // in the map's order
    QHash<QString, qsizetype> positions;     // of each name in `limits`

    // Sets a name's limit; a new name goes last, a known one keeps its place.
    void set(const QString& name, Limit limit) {
        if (const auto at = positions.constFind(name); at != positions.cend()) {
            limits[*at].second = std::move(limit);
            return;
        }
        positions.insert(name, limits.size());
        limits.append({name, std::move(limit)});
    }
    bool has(const QString& name) const { return positions.contains(name); }
    Limit limit(const QString& name) const {
        return has(name) ? limits[positions[name]].second : std::nullopt;
    }
    bool operator==(const PlainLog& other) const {
        return blocks == other.blocks && limits == other.limits;
    }
};

// The extraction rules written out plainly over decoded text: split, trim, the two patterns.
// The scanner must agree with it on every input.
inline PlainLog reference_extract(const QString& text) {
    PlainLog data;
    std::optional<QString> open;
    for (const QString& raw : split_lines(text)) {
        qsizetype from = 0, to = raw.size();
        while (from < to && is_trimmed(raw[from].unicode()))
            ++from;
        while (to > from && is_trimmed(raw[to - 1].unicode()))
            --to;
        const QString line = raw.mid(from, to - from);
        if (const auto block = BLOCK_PATTERN->match(line); block.hasMatch()) {
            open = block.captured(1);
            data.blocks.append(*open);
            data.set(*open, std::nullopt);
        } else if (open && line.contains(QString::fromLatin1(LIM_TRIGGER))) {
            if (const auto limit = LIM_PATTERN->match(line); limit.hasMatch())
                data.set(*open, limit.captured(0));
            open.reset();
        }
    }
    return data;
}

// Random logs built from the pieces that matter: record prefixes, digits of several scripts,
// bars and braces, trimmed and splitting characters, invalid bytes.
inline QByteArray random_log(QRandomGenerator& random, int pieces) {
    static const char* const parts[] = {
        "{@BLOCK|", "{@BLOCK|", "{@LIM", "{@LIM", "{@LIM1|", "{@B", "{@L", "{@", "{", "|", "||",
        "}", "}}", "A", "vbat", "3", "\xD9\xA3", "\xEF\xBC\x93", "\xC2\xB2", " ", "\t", "\xC2\xA0",
        "\xE3\x80\x80", "\xE2\x80\x8B", "\x1F", "\n", "\r\n", "\r", "\x0C", "\x0B", "\x1C",
        "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF", "\xFF", "\xE2\x82",
        // Every multi-byte form the scanner knows, whole and
        // cut short at each position.
        "\xC2", "\xE1\x9A\x80", "\xE1", "\xE1\x9A", "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xAF",
        "\xE2", "\xE2\x80", "\xE2\x81\x9F", "\xE2\x81", "\xE3", "\xE3\x80", "\xF0\x9F\x98\x80",
        "x"};
    QByteArray log;
    for (int i = 0; i < pieces; ++i)
        log += parts[random.bounded(int(std::size(parts)))];
    return log;
}

} // namespace brivalo::test
