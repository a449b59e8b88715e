#pragma once

// The rendered runner as the real python3 runs it: written as Quenmark.py into a folder, run as
// a program or loaded by a few lines of Python that change what it calls first.

#include "core/verdict.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace brivalo::test {

// Writes the source as Quenmark.py into `dir`, runs it with `python` and returns the result
// file. The runner must end with status 0 and print nothing; otherwise what it did is
// returned instead, so that the caller's comparison fails and shows it.
inline QByteArray run_runner(const QString& source, const QString& dir,
                             const QString& python = QStringLiteral("python3")) {
    const QString script = QDir(dir).filePath(QStringLiteral("Quenmark.py"));
    write_bytes(script, source.toUtf8());
    QFile::remove(QDir(dir).filePath(QString::fromLatin1(RESULT_FILENAME)));
    const auto result = run_process(python, {script});
    if (result.exit_code != 0 || !result.out.isEmpty() || !result.err.isEmpty())
        return "exit " + QByteArray::number(result.exit_code) + ": " + result.out + result.err;
    return read_bytes(QDir(dir).filePath(QString::fromLatin1(RESULT_FILENAME)));
}

// Writes the source as Quenmark.py into `dir` and runs `code` with python3, the path of
// Quenmark.py as sys.argv[1] and `args` after it. `code` loads the runner itself: as a module
// (runpy.run_path(sys.argv[1], run_name="runner")), or as the program after changing what it
// calls (run_as_program()).
inline ProcessResult run_python_on_runner(const QString& source, const QString& dir,
                                          const QString& code, const QStringList& args = {}) {
    const QString script = QDir(dir).filePath(QStringLiteral("Quenmark.py"));
    write_bytes(script, source.toUtf8());
    return run_process(QStringLiteral("python3"),
                       QStringList{QStringLiteral("-c"),
                                   QStringLiteral("import os, runpy, sys\n") + code, script} +
                           args);
}

// The end of a `code` that runs the runner as "python3 Quenmark.py" would, with its status.
inline QString run_as_program() {
    return QStringLiteral(R"(
try:
    runpy.run_path(sys.argv[1], run_name="__main__")
except SystemExit as end:
    sys.exit(end.code)
)");
}

// A log of one block with one limit record, whose body is `limit`, after a line of noise.
inline QString log_text(const QString& block, const QString& limit) {
    return QStringLiteral("noise\n{@BLOCK|") + block + QStringLiteral("|x\n  {@LIM1|") + limit +
           QStringLiteral("}}\n");
}

} // namespace brivalo::test
