#pragma once

#include "core/log_scanner.h"
#include "core/verdict.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

namespace brivalo {

// The golden log: its bytes, already in memory, or its file.
using GoldenLog = std::variant<QByteArrayView, std::filesystem::path>;

// The step at which a check stopped.
enum class CheckStage {
    ReadGolden,       // the golden log could not be read or extracted
    ListTargetFolder, // the target folder could not be listed
    NoTargetLog,      // the target folder holds no regular file
    ReadTarget,       // the target log could not be read
};

struct CheckFailure {
    CheckStage stage;
    // The system's description of the error, or the limit of the data that the log goes beyond
    // (DataLimitError); for NoTargetLog the folder, as shown to the user.
    QString description;
};

// The standard text of a failure: the stage's lead-in, a line break, the description.
QString describe(const CheckFailure& failure);

// What a stage of the check gives: its value, or where and why the check stopped.
template <class T> using Checked = std::variant<T, CheckFailure>;

// The outcome of one check, as the front ends present it: a verdict, or the stage it stopped at.
struct CheckResult {
    std::optional<CheckFailure> failure; // set when the check stopped; nothing below is then
    bool verdict = false;
    std::filesystem::path target_log; // the log compared (also set for a ReadTarget failure)
    QList<Difference> differences;    // what makes the verdict False; empty when it is True
    ComparedRecords compared;         // what the differences point into, when there are any
};

// What a check gives beyond its verdict; the same for the golden log's reading, the target's
// and the decision.
struct CheckOptions {
    bool differences = true; // list the differences of a False verdict, with their lines
    // The lines are counted as the logs are read when the differences are listed.
    Lines lines() const { return differences ? Lines::Counted : Lines::Uncounted; }
};

// A golden log read and extracted once, to be compared with any number of targets, from any
// number of threads.
struct Golden {
    std::shared_ptr<const LogRecords> records; // with their lines, from the one reading
    Lines lines = Lines::Counted;
};

Checked<Golden> read_golden_log(const GoldenLog& golden, CheckOptions options = {});

// The comparison of one target with a golden log read before, in two steps, so that a target
// can be read while its golden log still is: the target log chosen (`target` itself or, for a
// folder, its first regular file, find_log_file) and read (`result` holds its path, or the
// failure), then decided.
struct TargetRecords {
    CheckResult result;
    std::optional<LogRecords> records; // set unless result.failure is
    Lines lines = Lines::Counted;
};
TargetRecords read_target_log(const std::filesystem::path& target, CheckOptions options = {});
CheckResult decide_target(const Golden& golden, TargetRecords target, CheckOptions options = {});

} // namespace brivalo
