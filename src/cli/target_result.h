#pragma once

#include "core/log_check.h"

#include <QString>

#include <optional>

namespace brivalo {

// A message that names paths or names: as they read for the JSON document, and in their shown
// form (append_shown) for the text output, standard error and the JUnit report.
struct Message {
    QString exact;
    QString shown;
    Message& text(QStringView part); // words of our own
    Message& name(QStringView part); // a path or a name as exact_arguments gives one
};

// One log's or TARGET's outcome: its verdict with the differences, or the message that says
// why it could not be decided.
struct TargetResult {
    QString target;               // as given on the command line (exact_arguments)
    CheckResult check;            // check.target_log is the log compared, once it is known
    std::optional<Message> error; // set when the target could not be decided
    double seconds = 0;           // what reading and deciding it took
    bool failed() const { return error.has_value(); }
    // The log compared as exact text (exact_path_text), or the target as given when no log was
    // chosen.
    QString log() const;
};

} // namespace brivalo
