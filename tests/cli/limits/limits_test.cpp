// brivalo-check at the limits of the machine: output beyond a file-size limit, not enough memory
// for a log, a reader that goes away or a standard output closed from the start.

#include "support/check_program.h"
#include "support/limited_child.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo::test;

class CliLimitsTest : public brivalo::test::CheckLogs {
    Q_OBJECT

private slots:
    void output_beyond_a_file_size_limit();
    void not_enough_memory_data();
    void not_enough_memory();
    void report_written_when_the_reader_goes_away();
};

// Under a file-size limit the output to a file fails with "File too large" and is reported,
// instead of SIGXFSZ ending the program without a word.
void CliLimitsTest::output_beyond_a_file_size_limit() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    write_bytes(path("limited.log"), "{@BLOCK|Z|\n");
    const auto result =
        run_process(u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\" --dump \"$1\" > \"$2\""_s,
                                   check_program(), path("limited.log"), path("limited.json")});
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the output: File too large\n"_s);
}

void CliLimitsTest::not_enough_memory_data() {
    QTest::addColumn<QStringList>("args"); // "huge" stands for a log too large for the limit
    QTest::newRow("target log") << QStringList{path("golden.log"), u"huge"_s};
    QTest::newRow("golden log") << QStringList{u"huge"_s, path("golden.log")};
    QTest::newRow("--dump") << QStringList{u"--dump"_s, u"huge"_s};
}

// Run out of memory (under `ulimit -v`) while reading a log, it says so and names the file.
void CliLimitsTest::not_enough_memory() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell with ulimit -v");
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
    QFETCH(QStringList, args);
    const QString huge = path("huge.log");
    brivalo::test::write_sparse_file(huge, qint64(1) << 30); // held whole: no line ends
    args.replaceInStrings(QRegularExpression(u"^huge$"_s), huge);
    const auto result = run_process(
        u"/bin/sh"_s,
        QStringList{u"-c"_s, u"ulimit -v 200000; exec \"$0\" \"$@\""_s, check_program()} + args);
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(output_text(result.err), u"brivalo-check: Not enough memory to read %1\n"_s.arg(huge));
}

// A reader that goes away early takes nothing from the report, which is still written whole;
// standard output closed from the start is reported as such.
void CliLimitsTest::report_written_when_the_reader_goes_away() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString dir = path("reader");
    for (int i = 0; i < 400; ++i)
        write_bytes(dir + u"/logs/%1.log"_s.arg(i, 3, 10, QChar(u'0')),
                    "{@BLOCK|A|\n{@LIM1|1|3}}\n" + QByteArray(200, '\n') + "{@BLOCK|C|\n");
    const QString report = dir + u"/r.xml"_s;
    const auto early = run_process(
        u"/bin/bash"_s, {u"-c"_s,
                         u"\"$0\" --explain --junit \"$1\" --each \"$2\" \"$3\" | head -1; "
                         u"echo \"status ${PIPESTATUS[0]}\""_s,
                         check_program(), report, path("golden.log"), dir + u"/logs"_s});
    QCOMPARE(early.out, "False\t" + dir.toUtf8() + "/logs/000.log\nstatus 141\n");
    QCOMPARE(early.err, QByteArray());
    QVERIFY(read_bytes(report).contains("tests=\"400\" failures=\"400\""));
    QVERIFY(read_bytes(report).endsWith("</testsuite>\n"));

    QFile::remove(report);
    const auto closed =
        run_process(u"/bin/sh"_s, {u"-c"_s, u"\"$0\" --junit \"$1\" \"$2\" \"$2\" >&-"_s,
                                   check_program(), report, path("golden.log")});
    QCOMPARE(closed.exit_code, 2);
    QCOMPARE(closed.err,
             QByteArray("brivalo-check: Cannot write the output: standard output is closed\n"));
    QVERIFY(read_bytes(report).contains("tests=\"1\" failures=\"0\""));
}

QTEST_GUILESS_MAIN(CliLimitsTest)
#include "limits_test.moc"
