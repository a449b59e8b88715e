#include "runner/build_env.h"

#include "core/file_error.h"
#include "runner/process_tree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace brivalo {

bool _runs(const QStringList& cmd, QStringList& unanswered, const std::atomic_bool* cancel) {
    if (cmd.isEmpty() || cancelled(cancel))
        return false;
    QProcess process;
    apply_no_window(process);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    ProcessTree tree(process); // a launcher's interpreter ends with it
    process.start(cmd.first(), cmd.mid(1));
    if (!process.waitForStarted(-1))
        return false;
    try {
        tree.adopt();
    } catch (const FileError&) {
        return false; // ended already
    }
    const QDeadlineTimer deadline(PROBE_TIMEOUT_MS);
    while (!process.waitForFinished(CANCEL_POLL_MS) && process.state() != QProcess::NotRunning) {
        if (!cancelled(cancel) && !deadline.hasExpired())
            continue;
        tree.end();
        process.waitForFinished(-1);
        if (cancelled(cancel))
            return false;
        QStringList shown = cmd;
        shown[0] = QDir::toNativeSeparators(shown[0]);
        unanswered.append(shown.join(u' '));
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {

QString message_no_python() {
    return u"Python is not installed on this machine (or not on PATH).\n"
           u"\n"
           u"Please install Python from https://www.python.org/downloads/\n"
           u"Make sure to check \"Add Python to PATH\" during installation, then re-launch "
           u"this application."_s;
}

QString message_no_pyinstaller(const QString& interpreter) {
    return u"PyInstaller is not installed on this machine.\n"
           u"\n"
           u"Open a terminal (Command Prompt or PowerShell) and run:\n"
           u"\n"
           u"    %1 -m pip install pyinstaller\n"
           u"\n"
           u"Then re-launch this application."_s.arg(QFileInfo(interpreter).fileName());
}

// Why a failed diagnosis passed over the batch files it found.
QString message_batch_files(const QStringList& skipped) {
    if (skipped.isEmpty())
        return {};
    QString text = u"\n\nBatch files are not used, because cmd.exe would read characters such as "
                   u"& and % in folder names as commands:"_s;
    for (const QString& path : skipped)
        text += u"\n    "_s + QDir::toNativeSeparators(path);
    return text;
}

// Why a failed diagnosis passed over the tools that did not answer.
QString message_unanswered(const QStringList& unanswered) {
    if (unanswered.isEmpty())
        return {};
    QString text = u"\n\nThese did not answer within %1 seconds, so they were ended and count "
                   u"as missing:"_s.arg(PROBE_TIMEOUT_MS / 1000);
    for (const QString& probe : unanswered)
        text += u"\n    "_s + probe;
    return text;
}

// Windows runs a .bat or .cmd file through cmd.exe, which parses the command line by rules of
// its own: a folder named R&D or %PATH% in an argument would end the argument and run, or
// expand, what follows. Rather than quote for those rules, Brivalo never runs a batch file:
// python -m PyInstaller does the same job.
bool is_batch_file(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(u"bat"_s, Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"cmd"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

BuildEnvDiagnosis diagnose_build_env(const std::atomic_bool* cancel) {
    QStringList skipped;
    QStringList unanswered;
    const auto runs = [&unanswered, cancel](const QStringList& cmd) {
        return _runs(cmd, unanswered, cancel);
    };
    const auto find = [&skipped](const QString& name) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!is_batch_file(found))
            return found;
        skipped.append(found);
        return QString();
    };

    const QString pyinstaller = find(u"pyinstaller"_s);
    if (!pyinstaller.isEmpty() && runs({pyinstaller, u"--version"_s}))
        return {{pyinstaller}, {}};

    QString interpreter;
    for (const QString& name : {u"python"_s, u"py"_s, u"python3"_s}) {
        const QString found = find(name);
        if (!found.isEmpty() && runs({found, u"--version"_s})) {
            interpreter = found;
            break;
        }
    }
    if (interpreter.isEmpty())
        return {{},
                message_no_python() + message_batch_files(skipped) +
                    message_unanswered(unanswered)};

    const QStringList module_cmd{interpreter, u"-m"_s, u"PyInstaller"_s};
    if (runs(module_cmd + QStringList{u"--version"_s}))
        return {module_cmd, {}};
    return {{},
            message_no_pyinstaller(interpreter) + message_batch_files(skipped) +
                message_unanswered(unanswered)};
}

} // namespace brivalo
