#pragma once

#include "core/log_data.h"
#include "core/log_scanner.h"

#include <QList>
#include <QString>

#include <cstdint>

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

// One reason why two logs disagree, with where it stands in each log that has the block.
struct Difference {
    enum class Kind { OnlyInGolden, OnlyInTarget, LimitDiffers };
    Kind kind;
    QString block;
    Limit golden_limit; // in the golden log, when it has the block
    Limit target_limit; // in the target log, when it has the block
    // Editor lines (1-based; 0 where the log lacks the block or no lines were asked for): for a
    // block only in one log, that name's first block record there; for differing limits, the
    // limit record that counts in each log or, without one, the name's last block record.
    uint64_t golden_line = 0;
    uint64_t target_line = 0;
    bool operator==(const Difference&) const = default;
};

// Everything that makes `compare` false, empty exactly when it is true: blocks only in the
// golden log (golden order), blocks only in the target (target order), then blocks present in
// both whose limits differ (golden order). Each name is listed once. The lines come from
// find_record_lines over each log; empty RecordLines leave them 0.
QList<Difference> find_differences(const LogRecords& golden, const LogRecords& target,
                                   const RecordLines& golden_lines = {},
                                   const RecordLines& target_lines = {});

// How a report names the two logs in its positions: "golden.log", "C:\logs\run.log".
struct LogNames {
    QString golden;
    QString target;
};

// How a description is laid out.
struct DescriptionForm {
    // The position the difference is about leads, as compilers print theirs ("run.log:14:
    // Limit differs for block VBAT: golden {@LIM2|1|2}} (golden.log:12), target no limit"),
    // so that editors' error lists take the line: the target's where the target has the
    // block, else the golden log's.
    bool position_first = false;
    // Names, limits and paths in their shown form (append_shown): one line, nothing that a
    // terminal acts on.
    bool shown = false;
};

// One line for the engineer, with each position as PATH:LINE, such as "Limit differs for block
// VBAT: golden {@LIM2|1|2}} (golden.log:12), target no limit (run.log:14)".
QString describe(const Difference& difference, const LogNames& names, DescriptionForm form = {});
// The same line appended to `out`, which is faster for many.
void append_description(QString& out, const Difference& difference, const LogNames& names,
                        DescriptionForm form = {});

// A False verdict's differences with the names of their logs: what a report shows.
struct DifferenceList {
    QList<Difference> items;
    LogNames names;
};

// Every difference described, one a line, each line ended by LF: the list as a text file.
QString describe_all(const DifferenceList& list);

} // namespace brivalo
