#include "runner/build_env.h"

#include <QProcess>

namespace brivalo {

// A child has no console window of its own to hide here.
void apply_no_window(QProcess&) {}

} // namespace brivalo
