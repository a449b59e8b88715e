#include "cli/target_result.h"

#include "core/file_io.h"
#include "core/utf8.h"

namespace brivalo {

Message& Message::text(QStringView part) {
    exact += part;
    shown += part;
    return *this;
}

Message& Message::name(QStringView part) {
    exact += part;
    append_shown(shown, part);
    return *this;
}

QString TargetResult::log() const {
    return check.target_log.empty() ? target : display_path(check.target_log);
}

} // namespace brivalo
