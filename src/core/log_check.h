#pragma once

#include "core/log_data.h"
#include "core/verdict.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <filesystem>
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
    // The system's description of the error; for NoTargetLog the folder, as shown to the user.
    QString description;
};

// The standard text of a failure: the stage's lead-in, a line break, the description.
QString describe(const CheckFailure& failure);

struct CheckResult {
    std::optional<CheckFailure> failure; // set when the check stopped; nothing below is then
    bool verdict = false;
    std::filesystem::path target_log; // the log compared (also set for a ReadTarget failure)
    QList<Difference> differences;    // what makes the verdict False; empty when it is True
    LogData reference;                // the golden log decoded, when asked for
};

struct CheckOptions {
    bool differences = true; // list the differences of a False verdict
    bool reference = false;  // keep the decoded golden log, for the runner's source
};

// The whole comparison: extracts the golden log, takes `target` itself or, for a folder, its
// first regular file (find_log_file), extracts it and compares the two. A golden file is read
// on a second thread while the target is read; its errors still come first.
CheckResult check_against_golden(const GoldenLog& golden, const std::filesystem::path& target,
                                 CheckOptions options = {});

} // namespace brivalo
