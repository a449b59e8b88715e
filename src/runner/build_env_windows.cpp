#include "runner/build_env.h"

#include <QProcess>

namespace brivalo {

void apply_no_window(QProcess& process) {
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= NO_WINDOW; });
}

} // namespace brivalo
