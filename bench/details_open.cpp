// How long "Show Details..." takes to open on COUNT differences: from the click to the list
// painted on screen. Run under a real X server (bench/details_open.sh starts Xvfb):
//   details_open COUNT [SCREENSHOT.png] [SECONDS_OPEN]
// SECONDS_OPEN keeps the list open that long, for a look at it or a screen reader's.

#include "core/verdict.h"
#include "look/differences_dialog.h"
#include "look/prompts.h"
#include "look/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace brivalo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    apply_theme(app);
    const qsizetype count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 100000;
    const QString screenshot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int seconds_open = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;

    // A wrong golden log: every block's limit differs, lines as a long log has them.
    DifferenceList list{{}, {u"golden.log"_s, u"/data/line3/Messung_0815.log"_s}};
    list.items.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list.items.append(
            {Difference::Kind::LimitDiffers, u"STEP_%1_VBAT"_s.arg(i, 7, 10, QChar(u'0')),
             u"{@LIM2|3.%1|4.2}}"_s.arg(i % 1000), u"{@LIM2|3.%1|4.3}}"_s.arg(i % 997),
             uint64_t(12 + i * 9), uint64_t(14 + i * 9)});

    const auto box = make_message_box(nullptr, MessageKind::Information, qstr(APP_TITLE),
                                      u"Comparison result : False"_s, list);
    box->show();
    QElapsedTimer timer;
    QTimer::singleShot(200, [&] {
        timer.start();
        box->findChild<QPushButton*>(u"btn_details"_s)->click();
    });
    // The dialog's first paint: the time the engineer waits.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<DifferencesDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !timer.isValid())
            return;
        // Shown once its first row is laid out and painted.
        auto* rows = dialog->findChild<QListView*>();
        QApplication::processEvents();
        if (!rows->indexAt(QPoint(4, 4)).isValid())
            return;
        poll.stop();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%lld differences: Show Details... opened in %.3f s\n", qlonglong(count),
                    seconds);
        if (!screenshot.isEmpty())
            dialog->grab().save(screenshot);
        QTimer::singleShot(seconds_open * 1000, [dialog, &box] {
            dialog->close();
            box->done(0);
        });
    });
    poll.start(1);
    box->exec();
    return 0;
}
