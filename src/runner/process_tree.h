#pragma once

#include <memory>

class QProcess;

namespace brivalo {

// A child process together with every process it starts, so that ending the build ends all of
// them: a process group of its own on Linux, a job object that ends its processes when it is
// closed on Windows. Set up before QProcess::start, adopt right after it has started.
class ProcessTree {
public:
    explicit ProcessTree(QProcess& process);
    ~ProcessTree(); // ends what is left of the tree
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Takes the started process into the tree. Throws FileError with the system's description;
    // the process has then been ended.
    void adopt();
    // Ends every process of the tree at once.
    void end();

private:
    struct Handle;
    QProcess& _process;
    std::unique_ptr<Handle> _handle;
};

} // namespace brivalo
