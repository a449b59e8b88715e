// brivalo-check's outcomes as scripts meet them, a real child process deciding real files: the
// verdicts, the errors and the exit status, --explain, --each and --dump.

#include "support/check_program.h"
#include "support/test_support.h"

#include <QtTest>

#include <algorithm>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo::test;

// Each test runs brivalo-check as a child process through run_process and checks what a script
// would see: the exit code, standard output as text, and standard error.
class CliOutcomesTest : public brivalo::test::CheckLogs {
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void dump_prints_the_reference();
    void each_keeps_the_order_of_the_names();
};

// Each row gives the arguments, the expected exit status, the exact standard output, and a piece
// that standard error must contain. An empty err always passes, because every text contains the
// empty string. In these rows status 0 goes with equal logs, 1 with a difference and 2 with an
// error.
void CliOutcomesTest::outcomes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of standard error
    const QString golden = path("golden.log");
    QTest::newRow("equal") << QStringList{golden, path("same.log")} << 0 << u"True\n"_s
                           << QString();
    QTest::newRow("differs") << QStringList{golden, path("differs.log")} << 1 << u"False\n"_s
                             << QString();
    // Target paths are expected with native separators, since that is how the program prints them.
    const QString differs = QDir::toNativeSeparators(path("differs.log"));
    QTest::newRow("explained")
        << QStringList{u"--explain"_s, golden, path("differs.log")} << 1
        << u"False\n%1:4: Block only in the golden log: B\n%2:3: Block only in the target log: C\n"
           u"%2:2: Limit differs for block A: golden {@LIM1|1|2}} (%1:2), target {@LIM1|1|3}}\n"_s
               .arg(golden, differs)
        << QString();
    const QString same = QDir::toNativeSeparators(path("same.log"));
    QTest::newRow("several targets")
        << QStringList{golden, path("same.log"), path("differs.log")} << 1
        << u"True\t%1\nFalse\t%2\n"_s.arg(same, differs) << QString();
    // An unreadable target makes the status 2, yet the other targets are still decided and keep
    // the order of the arguments. The folder stands for its one log, folder/first.log.
    QTest::newRow("several, one unreadable")
        << QStringList{golden, path("none.log"), path("same.log"), path("folder")} << 2
        << u"Error\t%1\nTrue\t%2\nTrue\t%3\n"_s.arg(
               QDir::toNativeSeparators(path("none.log")), same,
               QDir::toNativeSeparators(path("folder/first.log")))
        << u"Cannot read "_s;
    QTest::newRow("several, explained")
        << QStringList{u"--explain"_s, golden, path("same.log"), path("differs.log")} << 1
        << u"True\t%1\nFalse\t%2\n%3:4: Block only in the golden log: B\n"
           u"%2:3: Block only in the target log: C\n"
           u"%2:2: Limit differs for block A: golden {@LIM1|1|2}} (%3:2), target {@LIM1|1|3}}\n"_s
               .arg(same, differs, golden)
        << QString();
    QTest::newRow("each file of a folder")
        << QStringList{u"--each"_s, golden, path("folder")} << 0
        << u"True\t%1\n"_s.arg(QDir::toNativeSeparators(path("folder/first.log"))) << QString();
    // With --each, a plain file gives an Error line. That path is printed as it was given, not
    // converted to native separators, while the folder's file is.
    QTest::newRow("each on a file")
        << QStringList{u"--each"_s, golden, path("same.log"), path("folder")} << 2
        << u"Error\t%1\nTrue\t%2\n"_s.arg(path("same.log"),
                                          QDir::toNativeSeparators(path("folder/first.log")))
        << u"--each takes folders: %1 is a file"_s.arg(path("same.log"));
    QTest::newRow("each on an empty folder")
        << QStringList{u"--each"_s, golden, path("empty")} << 2
        << u"Error\t%1\n"_s.arg(path("empty")) << u"No log file found in:"_s;
    // The expected output is empty, so no verdict is printed before the missing --junit file is
    // reported.
    QTest::newRow("junit without a file")
        << QStringList{golden, path("same.log"), u"--junit"_s} << 2 << QString() << u"junit"_s;
    QTest::newRow("folder target")
        << QStringList{golden, path("folder")} << 0 << u"True\n"_s << QString();
    QTest::newRow("empty folder") << QStringList{golden, path("empty")} << 2 << QString()
                                  << u"No log file found in:\n"_s +
                                         QDir::toNativeSeparators(path("empty"));
#ifdef Q_OS_WIN
    // On Windows only the path is checked. Elsewhere the system's message follows it after a
    // colon.
    const QString not_found = QDir::toNativeSeparators(path("none.log")); // in Windows' words
#else
    const QString not_found = path("none.log") + u": No such file or directory"_s;
#endif
    QTest::newRow("folder golden")
        << QStringList{path("folder"), golden} << 2 << QString()
        << u"Cannot read "_s + QDir::toNativeSeparators(path("folder")) + u": Is a directory"_s;
    QTest::newRow("missing golden")
        << QStringList{path("none.log"), golden} << 2 << QString() << u"Cannot read "_s + not_found;
#ifndef Q_OS_WIN // FIFOs, /dev/zero and /proc/self/mem are Linux's
    QFile::link(u"/proc/self/mem"_s, path("unreadable.log")); // fails at offset 0, even for root
    QTest::newRow("unreadable target")
        << QStringList{golden, path("unreadable.log")} << 2 << QString() << u"Input/output error"_s;
    // What is not a regular file is refused instead of read: a FIFO would block, /dev/zero
    // never end.
    ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600);
    QTest::newRow("fifo golden") << QStringList{path("fifo"), golden} << 2 << QString()
                                 << u"fifo: Not a regular file"_s;
    QTest::newRow("device target") << QStringList{golden, u"/dev/zero"_s} << 2 << QString()
                                   << u"Cannot read /dev/zero: Not a regular file"_s;
#endif
    QTest::newRow("folder named in latin1")
        << QStringList{golden, path("latin1")} << 0 << u"True\n"_s << QString();
    // A single argument fails with status 2, and standard error names GOLDEN.
    QTest::newRow("one argument") << QStringList{golden} << 2 << QString() << u"GOLDEN"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--fast"_s, golden, golden} << 2 << QString() << u"fast"_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"brivalo-check 1.0.0\n"_s
                             << QString();
}

void CliOutcomesTest::outcomes() {
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    // QTEST compares against the named column of the current row. output_text turns the child's
    // bytes into text before they are compared.
    const auto result = run_process(check_program(), args);
    QTEST(result.exit_code, "status");
    QTEST(output_text(result.out), "out");
    // The whole of standard error is the failure message, so a missing piece shows what was
    // printed instead.
    QVERIFY2(output_text(result.err).contains(err), result.err.constData());
}

void CliOutcomesTest::dump_prints_the_reference() {
    // The log holds three blocks, Z, A and Z, with a LIM1 line after the first Z. The dump lists
    // the blocks in file order with repeats. The limits map has each name once, in order of first
    // appearance, and both are null here.
    write_bytes(path("dump.log"), "{@BLOCK|Z|\n{@LIM1|\xC3\xA9}}\n{@BLOCK|A|\n{@BLOCK|Z|\n");
    const auto result = run_process(check_program(), {u"--dump"_s, path("dump.log")});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(output_text(result.out), u"{\n  \"blocks\": [\n    \"Z\",\n    \"A\",\n    \"Z\"\n"
                                      u"  ],\n  \"limits\": {\n    \"Z\": null,\n"
                                      u"    \"A\": null\n  }\n}\n"_s);
    // --help exits with 0 and mentions --explain on standard output.
    const auto help = run_process(check_program(), {u"--help"_s});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.contains("--explain"));
}

// Results decided on several workers come out in the byte order of the names, whatever the
// listing order, each with its own verdict, and the exit status sums them up.
void CliOutcomesTest::each_keeps_the_order_of_the_names() {
    const QString folder = path("many");
    QStringList names;
    // There are 300 logs. Those with i % 7 == 3 (3, 10, 17, …) put A before B with limit 1|9 and
    // are expected False. The rest carry i * 37 bytes of 'x', up to 299 * 37 = 11063, and are
    // expected True.
    for (int i = 0; i < 300; ++i) {
        names.append(u"log%1.log"_s.arg(i));
        write_bytes(folder + u'/' + names.last(),
                    i % 7 == 3
                        ? "{@BLOCK|A|\n{@LIM1|1|9}}\n{@BLOCK|B|\n"
                        : "{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n" + QByteArray(i * 37, 'x'));
    }
    // Upper case before lower, and UTF-8's order beyond ASCII (U+00E4 before U+4E00 before
    // U+1F642), as `LC_ALL=C ls` lists them.
    for (const QString& name :
         {u"Z.log"_s, u"\u00e4.log"_s, u"\u4e00.log"_s, u"\U0001F642.log"_s}) {
        names.append(name);
        write_bytes(folder + u'/' + name, "{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n");
    }
    // Sorting by UTF-8 bytes gives the expected order. "log10.log" comes before "log2.log" because
    // '1' < '2', and "Z.log" (0x5A) comes before every "log…" name (0x6C).
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QString expected;
    for (const QString& name : names) {
        // Names that do not start with "log" take i = 0, which yields True and matches their
        // content.
        const int i =
            name.startsWith(u"log"_s) ? QFileInfo(name).completeBaseName().mid(3).toInt() : 0;
        expected += (i % 7 == 3 ? u"False\t"_s : u"True\t"_s) +
                    QDir::toNativeSeparators(folder + u'/' + name) + u'\n';
    }
    const auto result = run_process(check_program(), {u"--each"_s, path("golden.log"), folder});
    // Any False among the results, with no error, makes the status 1.
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(output_text(result.out), expected);
}

QTEST_GUILESS_MAIN(CliOutcomesTest)
#include "outcomes_test.moc"
