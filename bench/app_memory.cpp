// The configurator's peak memory around one Save: loads GOLDEN through the golden-log button,
// picks TARGET_FOLDER, presses Save with the stand-in packager on PATH and waits for the
// build. Prints the peak resident memory after each step. Runs offscreen; the result file and
// runner it writes beside itself are removed at the end.
//
// Usage: app_memory GOLDEN TARGET_FOLDER

#include "answering_prompts.h"
#include "app/brivalo_app.h"
#include "config/config_store.h"
#include "config/locations.h"
#include "core/file_io.h"
#include "core/verdict.h"
#include "look/prompts.h"
#include "look/theme.h"
#include "runner/runner_build.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace brivalo;

namespace {

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void click(QWidget& window, const char* name) {
    window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_memory GOLDEN TARGET_FOLDER\n");
        return 2;
    }
    QTemporaryDir work;
    qputenv("APPDATA", QFile::encodeName(work.filePath(u"appdata"_s)));
    const QString bin = work.filePath(u"bin"_s);
    QDir().mkpath(bin);
    QFile::link(QStringLiteral(BRIVALO_FAKE_PACKAGER), QDir(bin).filePath(u"pyinstaller"_s));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    bench::AnsweringPrompts answers(QString::fromLocal8Bit(argv[1]),
                                    QString::fromLocal8Bit(argv[2]));
    apply_theme(app);
    BrivaloApp window(default_config());
    window.show();
    std::printf("started          : peak %.0f MiB\n", peak_mib());

    QElapsedTimer timer;
    timer.start();
    click(window, "btn_golden");
    std::printf("golden log loaded: peak %.0f MiB (%.2f s)\n", peak_mib(),
                double(timer.restart()) / 1000);
    click(window, "btn_target");
    click(window, "btn_save");
    while (window.checking_tools()) // the tool probes, on the thread pool
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    std::printf("compared         : peak %.0f MiB (%.2f s to the build's start)\n", peak_mib(),
                double(timer.restart()) / 1000);
    while (window.building()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    std::printf("saved and built  : peak %.0f MiB (%.2f s)\n", peak_mib(),
                double(timer.elapsed()) / 1000);
    for (const QString& text : answers.messages)
        std::printf("  %s\n", qPrintable(text.section(u'\n', 0, 0)));
    QFile::remove(QDir(app_root()).filePath(QString::fromLatin1(RESULT_FILENAME)));
    QFile::remove(QDir(app_root()).filePath(QString::fromLatin1(RUNNER_EXE)));
    return 0;
}
