#include "runner/process_tree.h"

#include <QProcess>

#include <csignal>

#include <unistd.h>

namespace brivalo {

// The group is the child's own, numbered by its process id: the group outlives the child as
// long as a process it started lives on, and no new process can take that number meanwhile.
struct ProcessTree::Handle {
    pid_t group = 0;
};

ProcessTree::ProcessTree(QProcess& process) : _process(process), _handle(new Handle) {
    // Runs in the child between fork and exec, where only async-signal-safe calls belong.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

ProcessTree::~ProcessTree() {
    end();
}

void ProcessTree::adopt() {
    _handle->group = pid_t(_process.processId());
}

void ProcessTree::end() {
    if (_handle->group > 0)
        ::kill(-_handle->group, SIGKILL);
    _handle->group = 0;
}

} // namespace brivalo
