#include "runner/build_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace brivalo {

void apply_no_window(QProcess& process) {
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= NO_WINDOW; });
#else
    Q_UNUSED(process);
#endif
}

bool _runs(const QStringList& cmd) {
    if (cmd.isEmpty())
        return false;
    QProcess process;
    apply_no_window(process);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(cmd.first(), cmd.mid(1));
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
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

BuildEnvDiagnosis diagnose_build_env() {
    QStringList skipped;
    const auto find = [&skipped](const QString& name) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!is_batch_file(found))
            return found;
        skipped.append(found);
        return QString();
    };

    const QString pyinstaller = find(u"pyinstaller"_s);
    if (!pyinstaller.isEmpty() && _runs({pyinstaller, u"--version"_s}))
        return {{pyinstaller}, {}};

    QString interpreter;
    for (const QString& name : {u"python"_s, u"py"_s, u"python3"_s}) {
        const QString found = find(name);
        if (!found.isEmpty() && _runs({found, u"--version"_s})) {
            interpreter = found;
            break;
        }
    }
    if (interpreter.isEmpty())
        return {{}, message_no_python() + message_batch_files(skipped)};

    const QStringList module_cmd{interpreter, u"-m"_s, u"PyInstaller"_s};
    if (_runs(module_cmd + QStringList{u"--version"_s}))
        return {module_cmd, {}};
    return {{}, message_no_pyinstaller(interpreter) + message_batch_files(skipped)};
}

} // namespace brivalo
