// brivalo-check as scripts use it: a real child process, real files.

#include "support/limited_child.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using brivalo::test::run_process;
using brivalo::test::write_bytes;

namespace {
QString check_program() {
    return QStringLiteral(BRIVALO_BIN_DIR "/brivalo-check");
}

// Standard output or error as text: console lines on Windows end in CR LF.
QString output_text(const QByteArray& out) {
    QString text = QString::fromUtf8(out);
#ifdef Q_OS_WIN
    text.replace(u"\r\n"_s, u"\n"_s);
#endif
    return text;
}
} // namespace

class CliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void dump_prints_the_reference();
    void output_beyond_a_file_size_limit();
    void names_reach_a_pipe_as_utf8();
    void log_named_in_latin1_on_the_command_line();
    void not_enough_memory_data();
    void not_enough_memory();

private:
    brivalo::test::TemporaryDir _dir; // it holds names that are not UTF-8
    QString path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
};

void CliTest::initTestCase() {
    write_bytes(path("golden.log"), "{@BLOCK|A|\n{@LIM1|1|2}}\nnoise\n{@BLOCK|B|\n");
    write_bytes(path("same.log"), "other\r\n{@BLOCK|B|\r\n{@BLOCK|A|x\r\n  {@LIM1|1|2}} tail\r\n");
    write_bytes(path("differs.log"), "{@BLOCK|A|\n{@LIM1|1|3}}\n{@BLOCK|C|\n");
    write_bytes(path("folder/first.log"), "{@BLOCK|A|\n{@LIM1|1|2}}\n{@BLOCK|B|\n");
    QDir().mkpath(path("empty"));
    // A folder whose only file has a name that is not UTF-8.
    QDir().mkpath(path("latin1"));
    const QByteArray latin1 = QFile::encodeName(path("latin1")) + "/Messung_\xE4.log";
    QFile file;
    QVERIFY(file.open(std::fopen(latin1.constData(), "w"), QIODevice::WriteOnly,
                      QFileDevice::AutoCloseHandle));
    file.write("{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n");
}

void CliTest::outcomes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of standard error
    const QString golden = path("golden.log");
    QTest::newRow("equal") << QStringList{golden, path("same.log")} << 0 << u"True\n"_s
                           << QString();
    QTest::newRow("differs") << QStringList{golden, path("differs.log")} << 1 << u"False\n"_s
                             << QString();
    QTest::newRow("explained")
        << QStringList{u"--explain"_s, golden, path("differs.log")} << 1
        << u"False\nBlock only in the golden log: B\nBlock only in the target log: C\n"
           u"Limit differs for block A: golden {@LIM1|1|2}}, target {@LIM1|1|3}}\n"_s
        << QString();
    QTest::newRow("folder target")
        << QStringList{golden, path("folder")} << 0 << u"True\n"_s << QString();
    QTest::newRow("empty folder") << QStringList{golden, path("empty")} << 2 << QString()
                                  << u"No log file found in:\n"_s +
                                         QDir::toNativeSeparators(path("empty"));
#ifdef Q_OS_WIN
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
    QTest::newRow("one argument") << QStringList{golden} << 2 << QString() << u"GOLDEN"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--fast"_s, golden, golden} << 2 << QString() << u"fast"_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"brivalo-check 1.0.0\n"_s
                             << QString();
}

void CliTest::outcomes() {
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const auto result = run_process(check_program(), args);
    QTEST(result.exit_code, "status");
    QTEST(output_text(result.out), "out");
    QVERIFY2(output_text(result.err).contains(err), result.err.constData());
}

void CliTest::dump_prints_the_reference() {
    write_bytes(path("dump.log"), "{@BLOCK|Z|\n{@LIM1|\xC3\xA9}}\n{@BLOCK|A|\n{@BLOCK|Z|\n");
    const auto result = run_process(check_program(), {u"--dump"_s, path("dump.log")});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(output_text(result.out), u"{\n  \"blocks\": [\n    \"Z\",\n    \"A\",\n    \"Z\"\n"
                                      u"  ],\n  \"limits\": {\n    \"Z\": null,\n"
                                      u"    \"A\": null\n  }\n}\n"_s);
    const auto help = run_process(check_program(), {u"--help"_s});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.contains("--explain"));
}

// Under a file-size limit the output to a file fails with "File too large" and is reported,
// instead of SIGXFSZ ending the program without a word.
void CliTest::output_beyond_a_file_size_limit() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    write_bytes(path("limited.log"), "{@BLOCK|Z|\n");
    const auto result =
        run_process(u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\" --dump \"$1\" > \"$2\""_s,
                                   check_program(), path("limited.log"), path("limited.json")});
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the output: File too large\n"_s);
}

// Output that goes to a pipe or a file is UTF-8, whatever the console's code page would be:
// Cyrillic, CJK and a character beyond U+FFFF, in a name printed and in a path reported.
void CliTest::names_reach_a_pipe_as_utf8() {
    const QString name = u"\u041f\u0440\u0438\u0431\u043e\u0440 \u6e2c\u5b9a \U0001F642"_s;
    const QString log = _dir.filePath(name + u".log"_s);
    write_bytes(log, "{@BLOCK|" + name.toUtf8() + "|\n");
    const auto dump = run_process(check_program(), {u"--dump"_s, log});
    QCOMPARE(dump.exit_code, 0);
    QVERIFY2(dump.out.contains("\"" + name.toUtf8() + "\": null"), dump.out.constData());
    const QString missing = _dir.filePath(name + u"/none.log"_s);
    const auto error = run_process(check_program(), {missing, log});
    QCOMPARE(error.exit_code, 2);
    QVERIFY2(error.err.startsWith("brivalo-check: Cannot read " +
                                  QDir::toNativeSeparators(missing).toUtf8()),
             error.err.constData());
}

// Names reach the program as bytes that are not UTF-8; it must open those bytes, and two
// names that decode alike (both to U+FFFD) must stay two files.
void CliTest::log_named_in_latin1_on_the_command_line() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString script =
        u"cd \"$0\" && printf '{@BLOCK|A|\\n' > \"$(printf 'G_\\344.log')\" && "
        u"printf '{@BLOCK|B|\\n' > \"$(printf 'G_\\366.log')\" && "
        u"\"$1\" \"$(printf 'G_\\344.log')\" \"$(printf 'G_\\366.log')\"; "
        u"\"$1\" \"$(printf 'G_\\344.log')\" \"$(printf 'latin1/Messung_\\344.log')\""_s;
    const auto result = run_process(u"/bin/sh"_s, {u"-c"_s, script, _dir.path(), check_program()});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("False\nFalse\n"));
}

void CliTest::not_enough_memory_data() {
    QTest::addColumn<QStringList>("args"); // "huge" stands for a log too large for the limit
    QTest::newRow("target log") << QStringList{path("golden.log"), u"huge"_s};
    QTest::newRow("golden log") << QStringList{u"huge"_s, path("golden.log")};
    QTest::newRow("--dump") << QStringList{u"--dump"_s, u"huge"_s};
}

// Run out of memory (under `ulimit -v`) while reading a log, it says so and names the file.
void CliTest::not_enough_memory() {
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

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
