#include "runner/runner_build_platform.h"

using namespace Qt::StringLiterals;

namespace brivalo {

QString crash_text(int code) {
    return u"PyInstaller crashed (signal %1)."_s.arg(code);
}

} // namespace brivalo
