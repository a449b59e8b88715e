#include "cli/target_result.h"

#include "core/file_io.h"

namespace brivalo {

QString TargetResult::log() const {
    return check.target_log.empty() ? target : display_path(check.target_log);
}

} // namespace brivalo
