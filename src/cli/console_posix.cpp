#include "cli/console.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace brivalo {

// Terminals here take UTF-8, the same bytes as a file or a pipe.
bool set_up_stream(FILE*) {
    return false;
}

bool write_to_console(FILE*, QStringView) {
    return false;
}

bool prepare_standard_streams() {
    bool output_closed = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        output_closed |= fd == STDOUT_FILENO;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) { // the lowest free descriptor: this one
            ::dup2(null, fd);
            ::close(null);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return output_closed;
}

void end_as_the_pipe_closed() {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
}

} // namespace brivalo
