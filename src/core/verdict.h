#pragma once

#include "core/log_data.h"
#include "core/log_scanner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace brivalo {

inline constexpr char RESULT_FILENAME[] = "Quenmark.file";

// True when both logs hold the same set of block names and every golden block has the same
// limit in both (absent equals only absent). Decided on the undecoded records, which is what
// Save and brivalo-check use.
bool compare(const LogRecords& golden, const LogRecords& target);
// The same verdict for two logs given as their block lists and limit maps: the records they
// view (a block list and a limit map of one log view the same records).
bool compare(const BlockList& gold_blocks, const LimitMap& gold_limits, const BlockList& tgt_blocks,
             const LimitMap& tgt_limits);

// "True" or "False", as the result file and every report spell a verdict.
QString verdict_text(bool verdict);

// Replaces <directory>/Quenmark.file with the textual verdict; throws FileError.
void write_result_file(const QString& directory, bool verdict);

// One reason why two logs disagree, with where it stands in each log that has the block. The
// name and the limits are views into the records of the two logs compared (well-formed UTF-8),
// which whoever keeps the difference keeps with it (ComparedRecords).
struct Difference {
    enum class Kind { OnlyInGolden, OnlyInTarget, LimitDiffers };
    Kind kind;
    QByteArrayView block;
    std::optional<QByteArrayView> golden_limit; // in the golden log, when it has the block
    std::optional<QByteArrayView> target_limit; // in the target log, when it has the block
    // Editor lines (LogRecords::first_line, deciding_line; 0 where the log lacks the block): for
    // a block only in one log, that name's first block record there; for differing limits, the
    // limit record that counts in each log or, without one, the name's last block record.
    uint64_t golden_line = 0;
    uint64_t target_line = 0;
    bool operator==(const Difference&) const = default;
};

// Everything that makes `compare` false, empty exactly when it is true: blocks only in the
// golden log (golden order), blocks only in the target (target order), then blocks present in
// both whose limits differ (golden order). Each name is listed once, with the lines its
// records were read on. The differences point into `golden` and `target`, which must outlive
// them.
QList<Difference> find_differences(const LogRecords& golden, const LogRecords& target);

// The records that differences point into, held for as long as the differences are.
struct ComparedRecords {
    std::shared_ptr<const LogRecords> golden;
    std::shared_ptr<const LogRecords> target;
};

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

// Describes differences, one line for the engineer each, with each position as PATH:LINE, such
// as "Limit differs for block VBAT: golden {@LIM2|1|2}} (golden.log:12), target no limit
// (run.log:14)". Made once for a pair of logs, so that their names are put in form once for
// every difference.
class DifferenceWriter {
public:
    explicit DifferenceWriter(const LogNames& names, DescriptionForm form = {});
    // The line, without its end, appended to `out` in UTF-8.
    void append(QByteArray& out, const Difference& difference) const;

private:
    QByteArray _golden; // the names, in UTF-8 and in the form asked for
    QByteArray _target;
    DescriptionForm _form;
};

// One difference described, for a list row.
QString describe(const Difference& difference, const LogNames& names, DescriptionForm form = {});

// A False verdict's differences with the names of their logs: what a report shows.
struct DifferenceList {
    QList<Difference> items;
    LogNames names;
    ComparedRecords records = {}; // what `items` point into
};

// Every difference described, one a line, each line ended by LF: the list as a UTF-8 text file.
QByteArray describe_all(const DifferenceList& list);

} // namespace brivalo
