// How long "Show Details..." takes to open on COUNT differences: from the click to the list
// painted on screen; then how long Ctrl+A and Copy take to put every row on the clipboard.
// Run under a real X server (bench/details_open.sh starts Xvfb):
//   details_open COUNT [SCREENSHOT.png] [SECONDS_OPEN]
// SECONDS_OPEN keeps the list open that long, for a look at it or a screen reader's.

#include "core/log_scanner.h"
#include "core/verdict.h"
#include "look/differences_dialog.h"
#include "look/prompts.h"
#include "look/theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;
using namespace brivalo;

namespace {

double processor_seconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    apply_theme(app);
    const qsizetype count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 100000;
    const QString screenshot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int seconds_open = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;

    // A wrong golden log: every block's limit differs, with measurements between the blocks
    // as a long log has them.
    QByteArray golden, target;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray block = "{@BLOCK|STEP_" + QByteArray::number(i).rightJustified(7, '0') +
                                 "_VBAT|\n{@LIM2|3." + QByteArray::number(i % 1000) + "|4.";
        const QByteArray measured = "\n" + QByteArray("{@A-DAT|1|3.3|V|PASS}\n").repeated(7);
        golden += block + "2}}" + measured;
        target += block + "3}}" + measured;
    }
    const auto gold = std::make_shared<const LogRecords>(extract_records_from_utf8(golden));
    const auto other = std::make_shared<const LogRecords>(extract_records_from_utf8(target));
    const DifferenceList list{find_differences(*gold, *other),
                              {u"golden.log"_s, u"/data/line3/Messung_0815.log"_s},
                              {gold, other}};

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
        timer.restart();
        const double processor_before = processor_seconds();
        QTest::keyClick(rows, Qt::Key_A, Qt::ControlModifier);
        rows->actions().value(0)->trigger(); // Copy, as Ctrl+C and the context menu give it
        const double copy_seconds = double(timer.nsecsElapsed()) / 1e9;
        const double copy_processor = processor_seconds() - processor_before;
        std::printf("%lld differences: all copied in %.3f s (%.3f s processor), %lld characters\n",
                    qlonglong(count), copy_seconds, copy_processor,
                    qlonglong(QGuiApplication::clipboard()->text().size()));
        QTimer::singleShot(seconds_open * 1000, [dialog, &box] {
            dialog->close();
            box->done(0);
        });
    });
    poll.start(1);
    box->exec();
    return 0;
}
