#include "runner/runner_build.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/qstr.h"
#include "core/utf8.h"
#include "runner/build_env.h"
#include "runner/process_tree.h"
#include "runner/runner_build_platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

constexpr int TAIL_LINES = 15;

QString tail(const QString& output) {
    const QStringList lines = split_lines(normalize_newlines(output));
    return lines.mid(qMax(0, lines.size() - TAIL_LINES)).join(u'\n');
}

} // namespace

BuildResult build_runner_exe(const QString& runner_source, const QString& output_dir,
                             const QString& icon_path, const QStringList& pyi_cmd,
                             const std::atomic_bool* cancel) {
    make_directories(to_fs_path(output_dir));
    const QString out_dir = QDir(output_dir).absolutePath();
    const QString final_exe = QDir(out_dir).filePath(qstr(RUNNER_EXE));

    QTemporaryDir temp; // removed with its content when this function returns
    if (!temp.isValid())
        throw FileError(temp.errorString());
    const QString source_path = temp.filePath(qstr(RUNNER_BASENAME) + u".py"_s);
    write_file_atomically(source_path, runner_source.toUtf8());

    QStringList args = pyi_cmd.mid(1);
    args << u"--onefile"_s << u"--noconsole"_s << u"--name"_s << qstr(RUNNER_BASENAME)
         << u"--distpath"_s << out_dir << u"--workpath"_s << temp.filePath(u"build"_s)
         << u"--specpath"_s << temp.path() << u"--clean"_s << u"-y"_s;
    if (!icon_path.isEmpty() && QFile::exists(icon_path))
        args << u"--icon"_s << icon_path;
    args << source_path;

    if (QFile::exists(final_exe)) {
        QFile old(final_exe);
        if (!old.remove())
            return {false,
                    u"Could not overwrite old %1: %2"_s.arg(qstr(RUNNER_EXE), old.errorString())};
    }

    QProcess process;
    apply_no_window(process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Whatever the packager starts ends with the build, on every way out.
    ProcessTree tree(process);
    process.start(pyi_cmd.value(0), args);
    if (!process.waitForStarted(-1))
        return {false, u"Failed to invoke PyInstaller: "_s + process.errorString()};
    try {
        tree.adopt();
    } catch (const FileError& error) {
        return {false, u"Failed to invoke PyInstaller: "_s + error.description()};
    }
    while (!process.waitForFinished(CANCEL_POLL_MS)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancelled(cancel)) {
            tree.end();
            process.waitForFinished(-1);
            return {false, u"Build cancelled."_s};
        }
    }
    tree.end();

    QStringDecoder decoder(QStringConverter::System);
    const QString output = decoder.decode(process.readAll());
    if (decoder.hasError())
        return {
            false,
            u"Failed to invoke PyInstaller: its output is not valid text in the system encoding"_s};
    if (process.exitStatus() != QProcess::NormalExit)
        return {false, crash_text(process.exitCode()) + u"\n\n"_s + tail(output)};

    const int status = process.exitCode();
    if (status != 0 || !QFile::exists(final_exe))
        return {false, u"PyInstaller failed (exit %1).\n\n%2"_s.arg(QString::number(status),
                                                                    tail(output))};
    return {true, u"Built "_s + QDir::toNativeSeparators(final_exe)};
}

} // namespace brivalo
