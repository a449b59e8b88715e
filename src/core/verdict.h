#pragma once

#include "core/log_data.h"

#include <QList>
#include <QString>

namespace brivalo {

inline constexpr char RESULT_FILENAME[] = "Quenmark.file";

// True when both logs hold the same set of block names and every golden block has the same
// limit in both (absent equals only absent).
bool compare(const QStringList& gold_blocks, const LimitMap& gold_limits,
             const QStringList& tgt_blocks, const LimitMap& tgt_limits);
// The same verdict over the undecoded records, which is what Save and brivalo-check use.
bool compare(const LogRecords& golden, const LogRecords& target);

// "True" or "False", as the result file and every report spell a verdict.
QString verdict_text(bool verdict);

// Replaces <directory>/Quenmark.file with the textual verdict; throws FileError.
void write_result_file(const QString& directory, bool verdict);

// One reason why two logs disagree.
struct Difference {
    enum class Kind { OnlyInGolden, OnlyInTarget, LimitDiffers };
    Kind kind;
    QString block;
    Limit golden_limit;
    Limit target_limit;
    bool operator==(const Difference&) const = default;
};

// Everything that makes `compare` false, empty exactly when it is true: blocks only in the
// golden log (golden order), blocks only in the target (target order), then blocks present in
// both whose limits differ (golden order). Each name is listed once.
QList<Difference> find_differences(const LogData& golden, const LogData& target);

// One line for the engineer, such as "Limit differs for block VBAT: golden {@LIM2|1|2}}, target
// no limit".
QString describe(const Difference& difference);

} // namespace brivalo
