// brivalo-check as scripts use it: a real child process, real files.

#include "core/file_io.h"
#include "core/log_file.h"
#include "core/utf8.h"
#include "support/limited_child.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using brivalo::test::read_bytes;
using brivalo::test::run_process;
using brivalo::test::write_bytes;

namespace {
QString check_program() {
    return QStringLiteral(BRIVALO_BIN_DIR "/brivalo-check");
}

QString decode(const QByteArray& bytes) {
    return brivalo::decode_utf8(bytes);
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
    void each_keeps_the_order_of_the_names();
    void reports_are_read_back_by_real_readers();
    void junit_report_that_cannot_be_written();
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
    QTest::newRow("several, one unreadable")
        << QStringList{golden, path("none.log"), path("same.log"), path("folder")} << 2
        << u"Error\t%1\nTrue\t%2\nTrue\t%3\n"_s.arg(
               path("none.log"), same, QDir::toNativeSeparators(path("folder/first.log")))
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
    QTest::newRow("each on a file")
        << QStringList{u"--each"_s, golden, path("same.log"), path("folder")} << 2
        << u"Error\t%1\nTrue\t%2\n"_s.arg(path("same.log"),
                                          QDir::toNativeSeparators(path("folder/first.log")))
        << u"--each takes folders: %1 is a file"_s.arg(path("same.log"));
    QTest::newRow("each on an empty folder")
        << QStringList{u"--each"_s, golden, path("empty")} << 2
        << u"Error\t%1\n"_s.arg(path("empty")) << u"No log file found in:"_s;
    QTest::newRow("junit without a file")
        << QStringList{golden, path("same.log"), u"--junit"_s} << 2 << QString() << u"junit"_s;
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

// Results decided on several workers come out in the byte order of the names, whatever the
// listing order, each with its own verdict, and the exit status sums them up.
void CliTest::each_keeps_the_order_of_the_names() {
    const QString folder = path("many");
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        names.append(u"log%1.log"_s.arg(i));
        write_bytes(folder + u'/' + names.last(),
                    i % 7 == 3
                        ? "{@BLOCK|A|\n{@LIM1|1|9}}\n{@BLOCK|B|\n"
                        : "{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n" + QByteArray(i * 37, 'x'));
    }
    // Upper case before lower, and UTF-8's order beyond ASCII (U+00E4 before U+4E00 before
    // U+1F642), as `LC_ALL=C ls` lists them.
    for (const QString& name : {u"Z.log"_s, u"\u00e4.log"_s, u"\u4e00.log"_s, u"\U0001F642.log"_s}) {
        names.append(name);
        write_bytes(folder + u'/' + name, "{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n");
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QString expected;
    for (const QString& name : names) {
        const int i = name.startsWith(u"log"_s) ? QFileInfo(name).completeBaseName().mid(3).toInt() : 0;
        expected += (i % 7 == 3 ? u"False\t"_s : u"True\t"_s) +
                    QDir::toNativeSeparators(folder + u'/' + name) + u'\n';
    }
    const auto result = run_process(check_program(), {u"--each"_s, path("golden.log"), folder});
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(output_text(result.out), expected);
}

// The JSON document and the JUnit report as real readers take them: nlohmann and Python's
// junitparser, and xmllint for well-formed XML. Names, limits and paths hold what the formats
// must escape: quotes, backslashes, markup, control characters, U+2028 (in a file name, as it
// ends a log's line) and invalid UTF-8.
void CliTest::reports_are_read_back_by_real_readers() {
    const QByteArray hostile_name = "V\"a\\t<&>]]>\x01\x1B\tz\x7F\xFF";
    const QByteArray hostile_limit = "{@LIM1|\"\\\x02<\x1F>|x}}"; // U+2028 would end its line
    write_bytes(path("hostile/golden.log"),
                "{@BLOCK|" + hostile_name + "|\n" + hostile_limit + "\n{@BLOCK|G|\n{@BLOCK|B|\n");
#ifdef Q_OS_WIN
    // Windows names take no control characters, quotes or backslashes.
    const QString log_name = u"run '1' \u2028 &.log"_s;
#else
    const QString log_name = u"run \"1\"\\ \u2028 \x1b&.log"_s;
#endif
    write_bytes(path("hostile/logs/") + log_name,
                "{@BLOCK|" + hostile_name + "|\r\n\r\n{@LIM1|y}}\r\n{@BLOCK|T|\r\n{@BLOCK|B|\r\n");
    const QString golden = path("hostile/golden.log");
    const QString report = path("hostile/report.xml");
    const auto result =
        run_process(check_program(), {u"--json"_s, u"--junit"_s, report, golden,
                                      path("hostile/logs"), golden, path("hostile/none.log")});
    QCOMPARE(result.exit_code, 2);

    const auto document = nlohmann::json::parse(result.out.toStdString());
    const auto text = [](const nlohmann::json& value) {
        return QString::fromStdString(value.get<std::string>());
    };
    QCOMPARE(text(document["golden"]), golden);
    const auto& results = document["results"];
    QCOMPARE(results.size(), size_t(3));
    const QString log = QDir::toNativeSeparators(path("hostile/logs/") + log_name);
    QCOMPARE(text(results[0]["log"]), log);
    QCOMPARE(results[0]["verdict"].get<bool>(), false);
    const auto& differences = results[0]["differences"];
    QCOMPARE(differences.size(), size_t(3));
    QCOMPARE(differences[0]["kind"].get<std::string>(), "only_in_golden");
    QCOMPARE(text(differences[0]["block"]), u"G"_s);
    QCOMPARE(differences[0]["golden"]["line"].get<int>(), 3);
    QVERIFY(differences[0]["target"].is_null());
    QCOMPARE(differences[1]["kind"].get<std::string>(), "only_in_target");
    QVERIFY(differences[1]["golden"].is_null());
    QCOMPARE(differences[1]["target"]["line"].get<int>(), 4);
    QCOMPARE(differences[2]["kind"].get<std::string>(), "limit_differs");
    QCOMPARE(text(differences[2]["block"]), decode(hostile_name));
    QCOMPARE(text(differences[2]["golden"]["limit"]), decode(hostile_limit));
    QCOMPARE(differences[2]["golden"]["line"].get<int>(), 2);
    QCOMPARE(text(differences[2]["target"]["limit"]), u"{@LIM1|y}}"_s);
    QCOMPARE(differences[2]["target"]["line"].get<int>(), 3);
    QCOMPARE(results[1]["verdict"].get<bool>(), true);
    QCOMPARE(text(results[2]["target"]), path("hostile/none.log"));
    QVERIFY(text(results[2]["error"]).startsWith(u"Cannot read "_s));
    // U+2028 is escaped, so the document is also JavaScript.
    QVERIFY(!result.out.contains("\xE2\x80\xA8"));

#ifdef Q_OS_WIN
    QSKIP("the JUnit readers are Debian's");
#else
    const auto xmllint = run_process(u"xmllint"_s, {u"--noout"_s, report});
    QVERIFY2(xmllint.exit_code == 0, xmllint.err.constData());
    const QString read_back = uR"(import json, sys
from junitparser import JUnitXml, Failure, Error
suite = JUnitXml.fromfile(sys.argv[1])
cases = []
for case in suite:
    outcome = [{"kind": type(r).__name__, "message": r.message, "text": r.text} for r in case.result]
    cases.append({"name": case.name, "classname": case.classname, "result": outcome})
print(json.dumps({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                  "errors": suite.errors, "cases": cases}))
)"_s;
    const auto junit = run_process(u"/usr/bin/python3"_s, {u"-c"_s, read_back, report});
    QVERIFY2(junit.exit_code == 0, junit.err.constData());
    const auto suite = nlohmann::json::parse(junit.out.toStdString());
    QCOMPARE(suite["name"].get<std::string>(), "brivalo-check");
    QCOMPARE(suite["tests"].get<int>(), 3);
    QCOMPARE(suite["failures"].get<int>(), 1);
    QCOMPARE(suite["errors"].get<int>(), 1);
    const auto& cases = suite["cases"];
    // Control characters are written as their pictures, U+2400 onwards.
    QString shown_log = log;
    for (QChar& c : shown_log)
        if (c.unicode() < 0x20 && c != u'\t')
            c = QChar(char16_t(0x2400 + c.unicode()));
    QCOMPARE(text(cases[0]["name"]), shown_log);
    QCOMPARE(text(cases[0]["classname"]), u"golden.log"_s);
    QCOMPARE(text(cases[0]["result"][0]["kind"]), u"Failure"_s);
    QCOMPARE(text(cases[0]["result"][0]["message"]),
             u"Block only in the golden log: G (%1:3)"_s.arg(golden));
    const QStringList lines = text(cases[0]["result"][0]["text"]).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(
        lines[2].startsWith(u"Limit differs for block V\"a\\t<&>]]>\u2401\u241b\tz\x7f\ufffd:"_s),
        qPrintable(lines[2]));
    QVERIFY(cases[1]["result"].empty());
    QCOMPARE(text(cases[2]["name"]), path("hostile/none.log"));
    QCOMPARE(text(cases[2]["result"][0]["kind"]), u"Error"_s);
#endif
}

// A report that cannot be written stops brivalo-check before anything is decided or printed;
// one whose write fails at the end keeps the old report whole.
void CliTest::junit_report_that_cannot_be_written() {
    const QString golden = path("golden.log");
    for (const QString& report :
         {path("missing/report.xml"), path("empty"), path("same.log/r.xml")}) {
        const auto result = run_process(check_program(), {u"--junit"_s, report, golden, golden});
        QCOMPARE(result.exit_code, 2);
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.startsWith("brivalo-check: Cannot write the report " + report.toUtf8() +
                                       ": "),
                 result.err.constData());
    }
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString report = path("old-report.xml");
    write_bytes(report, "<testsuite name=\"old\"/>\n");
    const auto limited = run_process(
        u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\" --junit \"$1\" \"$2\" \"$2\" \"$2\""_s,
                       check_program(), report, golden});
    QCOMPARE(limited.exit_code, 2);
    QVERIFY2(limited.err.contains("File too large"), limited.err.constData());
    QCOMPARE(read_bytes(report), QByteArray("<testsuite name=\"old\"/>\n"));
    QCOMPARE(QDir(_dir.path()).entryList({u"old-report.xml*"_s}, QDir::Files | QDir::Hidden),
             QStringList{u"old-report.xml"_s});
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
