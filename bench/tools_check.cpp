// How fast the main window answers while Save's tool probes wait for a `python` that never
// answers --version: every 100 ms, from the moment Save is pressed, it is asked for a repaint
// and sent a key, and the time until each reaches the window is measured, for SECONDS (3 by
// default). Prints the median and the
// longest answer of each kind. Run under a real X server (bench/tools_check.sh starts Xvfb
// with openbox); the result file it may write beside itself is removed at the end.
//
// Usage: tools_check [SECONDS]

#include "answering_prompts.h"
#include "app/brivalo_app.h"
#include "config/config_store.h"
#include "config/locations.h"
#include "core/verdict.h"
#include "look/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;
using namespace brivalo;

namespace {

// Answer times in milliseconds: the time from each request to the window's first event of
// its kind after it.
class Answers final : public QObject {
public:
    Answers(QObject* watched, QEvent::Type type) : _watched(watched), _type(type) {
        qApp->installEventFilter(this);
    }
    void ask() {
        if (!_asked.isValid())
            _asked.start();
    }
    QList<double> times;

    void print(const char* what) {
        std::sort(times.begin(), times.end());
        if (times.isEmpty()) {
            std::printf("%-8s: no answer\n", what);
            return;
        }
        std::printf("%-8s: %lld answers, median %.1f ms, longest %.1f ms\n", what,
                    qlonglong(times.size()), times[times.size() / 2], times.last());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _watched && event->type() == _type && _asked.isValid()) {
            times.append(double(_asked.nsecsElapsed()) / 1e6);
            _asked.invalidate();
        }
        return false;
    }

private:
    QObject* _watched;
    QEvent::Type _type;
    QElapsedTimer _asked;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    QTemporaryDir work;
    qputenv("APPDATA", QFile::encodeName(work.filePath(u"appdata"_s)));
    const QString bin = work.filePath(u"bin"_s);
    QDir().mkpath(bin);
    QFile python(QDir(bin).filePath(u"python"_s));
    python.open(QIODevice::WriteOnly);
    python.write("#!/bin/sh\nexec /bin/sleep 600\n");
    python.setPermissions(python.permissions() | QFile::ExeOwner);
    python.close();
    qputenv("PATH", QFile::encodeName(bin));
    const QByteArray log = "{@BLOCK|VBAT|\n{@LIM1|3.2|3.4}}\n";
    QDir().mkpath(work.filePath(u"target"_s));
    for (const QString& name : {u"golden.log"_s, u"target/equipment.log"_s}) {
        QFile file(work.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(log);
    }

    bench::AnsweringPrompts answers(work.filePath(u"golden.log"_s), work.filePath(u"target"_s));
    apply_theme(app);
    BrivaloApp window(default_config());
    window.show();
    window.findChild<QPushButton*>(u"btn_golden"_s)->click();
    window.findChild<QPushButton*>(u"btn_target"_s)->click();

    Answers repaints(&window, QEvent::Paint);
    Answers keys(window.windowHandle(), QEvent::KeyPress);
    // Every 100 ms a repaint and a key are asked for; Save is pressed just after the first of
    // them, so that a Save that held the window would show in that first answer's time.
    bool saved = false;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (saved && !window.checking_tools()) {
            std::printf("the probes ended before the time was up\n");
            app.quit();
            return;
        }
        repaints.ask();
        window.update();
        keys.ask();
        QCoreApplication::postEvent(window.windowHandle(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
        QCoreApplication::postEvent(
            window.windowHandle(),
            new QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier));
        if (!std::exchange(saved, true)) {
            window.findChild<QPushButton*>(u"btn_save"_s)->click();
            QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        }
    });
    QTimer::singleShot(500, [&ask] { ask.start(100); });
    app.exec();
    std::printf("while a probe hangs for %d s:\n", seconds);
    repaints.print("repaint");
    keys.print("key");
    window.close(); // ends the probe
    QFile::remove(QDir(app_root()).filePath(QString::fromLatin1(RESULT_FILENAME)));
    return 0;
}
