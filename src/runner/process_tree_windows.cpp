#include "runner/process_tree.h"

#include "core/file_error.h"

#include <QProcess>

#include <windows.h>

#include <tlhelp32.h>

namespace brivalo {

namespace {

// The child starts suspended, so that it can start nothing before it is in the job; its
// threads are resumed once it is.
void resume_threads(DWORD process_id) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process_id)
            continue;
        if (const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

} // namespace

struct ProcessTree::Handle {
    HANDLE job = nullptr;
};

ProcessTree::ProcessTree(QProcess& process) : _process(process), _handle(new Handle) {
    auto previous = process.createProcessArgumentsModifier();
    process.setCreateProcessArgumentsModifier([previous](QProcess::CreateProcessArguments* args) {
        if (previous)
            previous(args);
        args->flags |= CREATE_SUSPENDED;
    });
}

ProcessTree::~ProcessTree() {
    end();
}

void ProcessTree::adopt() {
    const DWORD id = DWORD(_process.processId());
    QString error;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, id);
    if (!job || !child ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) ||
        !AssignProcessToJobObject(job, child))
        error = qt_error_string(int(GetLastError()));
    if (child)
        CloseHandle(child);
    if (!error.isEmpty()) {
        if (job)
            CloseHandle(job);
        _process.kill();
        _process.waitForFinished(-1);
        throw FileError(error);
    }
    _handle->job = job;
    resume_threads(id);
}

void ProcessTree::end() {
    if (!_handle->job)
        return;
    TerminateJobObject(_handle->job, 1);
    CloseHandle(_handle->job); // kill on close ends anything started after the terminate
    _handle->job = nullptr;
}

} // namespace brivalo
