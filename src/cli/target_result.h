#pragma once

#include "core/log_check.h"

#include <QString>

#include <optional>

namespace brivalo {

// A message that names paths or names: exact for the JSON and JUnit reports, and in its shown
// form (append_shown) for the text output.
struct Message {
    QString exact;
    QString shown;
    Message& text(QStringView part); // words of our own
    Message& name(QStringView part); // a path, a name: shown escaped where it needs to be
};

// One log's or TARGET's outcome: its verdict with the differences, or the message that says
// why it could not be decided.
struct TargetResult {
    QString target;               // as given on the command line
    CheckResult check;            // check.target_log is the log compared, once it is known
    std::optional<Message> error; // set when the target could not be decided
    double seconds = 0;           // what reading and deciding it took
    bool failed() const { return error.has_value(); }
    // The log compared as shown to the user, or the target as given when no log was chosen.
    QString log() const;
};

} // namespace brivalo
