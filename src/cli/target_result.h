#pragma once

#include "core/log_check.h"

#include <QString>

namespace brivalo {

// One TARGET's outcome: its verdict with the differences, or the message that says why it
// could not be decided.
struct TargetResult {
    QString target;    // as given on the command line
    CheckResult check; // check.target_log is the log compared, once it is known
    QString error;     // set when the target could not be decided
    bool failed() const { return !error.isEmpty(); }
    // The log compared as shown to the user, or the target as given when none was chosen.
    QString log() const;
};

} // namespace brivalo
