/*
 * Builds the exact and shown forms of a Message side by side, and picks the path under which a
 * TargetResult is reported.
 */
#include "cli/target_result.h"

#include "cli/arguments.h"
#include "core/native_path.h"
#include "core/utf8.h"

namespace brivalo {

Message& Message::text(QStringView part) {
    exact += part;
    shown += part;
    return *this;
}

Message& Message::name(QStringView part) {
    exact += argument_text(part.toString());
    append_shown(shown, part);
    return *this;
}

QString TargetResult::log() const {
    return check.target_log.empty() ? target : exact_path_text(check.target_log);
}

} // namespace brivalo
