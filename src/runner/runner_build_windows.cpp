#include "runner/runner_build_platform.h"

using namespace Qt::StringLiterals;

namespace brivalo {

QString crash_text(int code) {
    return u"PyInstaller crashed (exception 0x%1)."_s.arg(
        QString::number(uint(code), 16).toUpper().rightJustified(8, u'0'));
}

} // namespace brivalo
