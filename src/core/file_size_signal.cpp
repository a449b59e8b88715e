#include "core/file_size_signal.h"

#include <csignal>

namespace brivalo {

void ignore_file_size_signal() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace brivalo
