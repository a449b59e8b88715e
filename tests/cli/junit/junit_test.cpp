// brivalo-check's JUnit report: its schema, where it may be written and where it is refused, to
// a stream, a write that fails, as a user without root's rights, names of every length.

#include "core/file_io.h"
#include "support/check_program.h"
#include "support/limited_child.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <filesystem>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo::test;

// Each test below runs brivalo-check as a child process on files placed with path() and, where it
// lists or names folders, _dir; Qt Test runs the slots in the order they are declared, and every
// slot ending in _data fills the rows of the slot of the same name without that suffix.
class CliJunitTest : public brivalo::test::CheckLogs {
    Q_OBJECT

private slots:
    void junit_reports_follow_their_schema();
    void junit_report_that_cannot_be_written();
    void junit_report_refused_data();
    void junit_report_refused();
    void junit_report_over_a_shortcut();
    void junit_report_to_a_stream_data();
    void junit_report_to_a_stream();
    void junit_report_to_standard_output();
    void junit_report_when_the_golden_log_cannot_be_read();
    void junit_report_that_fails_part_way();
    void junit_report_as_a_user_data();
    void junit_report_as_a_user();
    void junit_report_names_of_every_length_data();
    void junit_report_names_of_every_length();
    void junit_leaves_the_text_as_it_is();
};

// The strict form follows Brivalo's JUnit schema, which holds the strictest readers' rules; the
// default form differs from it only by the `file` of each test case.
void CliJunitTest::junit_reports_follow_their_schema() {
    BRIVALO_LINUX_ONLY("runs Debian's xmllint");
    // The schema is read from the docs folder beside the tests, through the BRIVALO_TESTS_DIR
    // macro, so the test checks against the schema that is published.
    const QString schema = QStringLiteral(BRIVALO_TESTS_DIR "/../docs/brivalo-check.junit.xsd");
    // The input's own name holds an escape character, U+2028, an ampersand and angle brackets, so
    // every attribute that names this log must be escaped for xmllint to take the report.
    const QString hostile = path("schema/\x1b x\u2028 & <y>.log");
    write_bytes(hostile, "{@BLOCK|A\x01|\n{@LIM1|\x02}}\n");
    const QStringList inputs{path("golden.log"), path("same.log"), path("differs.log"),
                             path("none.log"), hostile};
    // The document goes to xmllint on standard input ("-"), so the plain and stripped reports can
    // be checked without being written again; exit code 0 means it follows the schema.
    const auto validate = [&](const QByteArray& xml) {
        return run_process(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, schema, u"-"_s}, xml);
    };
    const QString strict = path("schema/strict.xml");
    // The inputs give one true verdict, one difference and one unreadable target, so the report
    // holds a passing case, a failure and an error; exit code 2 is what such a run is expected to
    // end with here.
    const auto written = run_process(
        check_program(), QStringList{u"--junit-strict"_s, u"--junit"_s, strict} + inputs);
    QCOMPARE(written.exit_code, 2);
    const auto checked = validate(read_bytes(strict));
    QVERIFY2(checked.exit_code == 0, checked.err.constData());
    // The strict form carries no file attribute at all, not even for the inputs whose names need
    // escaping.
    QVERIFY(!read_bytes(strict).contains(" file=\""));

    const QString plain = path("schema/plain.xml");
    // Only the written file matters here, so this run's exit code is not checked.
    run_process(check_program(), QStringList{u"--junit"_s, plain} + inputs);
    const auto refused = validate(read_bytes(plain));
    // The plain report must be refused, and for the file attribute, so that this attribute is the
    // one place the default form leaves the schema.
    QCOMPARE(refused.exit_code, 3);
    QVERIFY2(refused.err.contains("attribute 'file': The attribute 'file' is not allowed"),
             refused.err.constData());
    QString without_file = QString::fromUtf8(read_bytes(plain));
    // An attribute value delimited by double quotes can hold no raw double quote in well-formed
    // XML, so [^"]* ends each match at its own closing quote and removes every file attribute
    // whole.
    without_file.remove(QRegularExpression(u" file=\"[^\"]*\""_s));
    const auto taken = validate(without_file.toUtf8());
    QVERIFY2(taken.exit_code == 0, taken.err.constData());
    // --junit-strict without --junit FILE is a usage error with exactly this one line on standard
    // error.
    QCOMPARE(
        run_process(check_program(), {u"--junit-strict"_s, path("golden.log"), path("same.log")})
            .err,
        "brivalo-check: --junit-strict goes with --junit FILE\n");
}

// A report that cannot be written stops brivalo-check before anything is decided or printed;
// one whose write fails at the end keeps the old report whole.
void CliJunitTest::junit_report_that_cannot_be_written() {
    const QString golden = path("golden.log");
    // Three reports that cannot be written: one under a folder that does not exist, one at
    // path("empty") and one beneath the regular file same.log.
    for (const QString& report :
         {path("missing/report.xml"), path("empty"), path("same.log/r.xml")}) {
        const auto result = run_process(check_program(), {u"--junit"_s, report, golden, golden});
        QCOMPARE(result.exit_code, 2);
        // Nothing reaches standard output, since the report is checked before the golden and
        // target logs are compared and printed.
        QCOMPARE(result.out, QByteArray());
        // Only the start is compared: the reason after the colon comes from the system and differs
        // between platforms.
        QVERIFY2(result.err.startsWith("brivalo-check: Cannot write the report " + report.toUtf8() +
                                       ": "),
                 result.err.constData());
    }
    // The part above runs everywhere; from here on the test needs /bin/sh and ulimit.
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString report = path("old-report.xml");
    write_bytes(report, "<testsuite name=\"old\"/>\n");
    // ulimit -f 0 lets no write to a regular file grow it, so the check before the run still
    // passes but the final write fails with "File too large"; exec makes the shell's exit code and
    // standard error the program's own, with $0 the program, $1 the report and $2 the golden log,
    // given as golden and two targets.
    const auto limited = run_process(
        u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\" --junit \"$1\" \"$2\" \"$2\" \"$2\""_s,
                       check_program(), report, golden});
    QCOMPARE(limited.exit_code, 2);
    QVERIFY2(limited.err.contains("File too large"), limited.err.constData());
    // The old report keeps its bytes, so the write goes elsewhere and replaces the report only
    // once it is whole.
    QCOMPARE(read_bytes(report), QByteArray("<testsuite name=\"old\"/>\n"));
    // The only entry starting with the report's name is the report itself, hidden files included:
    // no temporary is left beside it.
    QCOMPARE(QDir(_dir.path()).entryList({u"old-report.xml*"_s}, QDir::Files | QDir::Hidden),
             QStringList{u"old-report.xml"_s});
}

void CliJunitTest::junit_report_refused_data() {
    QTest::addColumn<QStringList>("args"); // "REPORT" stands for the report's path
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("input"); // a file as standard input, or none
    const QString dir = path("refused");
    // The three logs hold the same bytes, so a run that got past the refusal would compare them
    // without a difference and write a report.
    write_bytes(dir + u"/golden.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    write_bytes(dir + u"/t1.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    write_bytes(dir + u"/logs/a.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    const QString golden = dir + u"/golden.log"_s;
    const QString t1 = dir + u"/t1.log"_s;
    // "REPORT" is replaced by the row's report path in junit_report_refused, so one argument list
    // serves several rows.
    const QStringList inputs{u"--junit"_s, u"REPORT"_s, golden, t1};
    QTest::newRow("the golden log") << inputs << golden << u"it is the golden log"_s << QString();
    QTest::newRow("a target") << inputs << t1 << u"it is the target log "_s + t1 << QString();
    // The path through logs/.. reaches the golden log, so the refusal compares the file the path
    // resolves to, not the text of the path.
    QTest::newRow("the golden log, spelt otherwise")
        << inputs << dir + u"/logs/../golden.log"_s << u"it is the golden log"_s << QString();
    // The target does not exist, yet "/./" spelt into the report's path still matches it: a
    // missing target is refused by its name, and the message gives the target as written on the
    // command line.
    QTest::newRow("a target missing, by its name")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, dir + u"/none.log"_s}
        << dir + u"/./none.log"_s << u"it is the target log "_s + dir + u"/none.log"_s << QString();
    // In a --each folder any path is refused, a new file such as report.xml as much as a log
    // already there.
    QTest::newRow("in a folder of --each")
        << QStringList{u"--junit"_s, u"REPORT"_s, u"--each"_s, golden, dir + u"/logs"_s}
        << dir + u"/logs/report.xml"_s << u"it would be in the target folder "_s + dir + u"/logs"_s
        << QString();
    QTest::newRow("a log of --each")
        << QStringList{u"--junit"_s, u"REPORT"_s, u"--each"_s, golden, dir + u"/logs"_s}
        << dir + u"/logs/a.log"_s << u"it would be in the target folder "_s + dir + u"/logs"_s
        << QString();
    QTest::newRow("in a folder target")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, dir + u"/logs"_s}
        << dir + u"/logs/new.xml"_s << u"it would be in the target folder "_s + dir + u"/logs"_s
        << QString();
    QTest::newRow("no name") << inputs << QString() << u"no file name given"_s << QString();
    // A folder is refused with the system's own reason, not with a message of the program.
    QTest::newRow("a folder") << inputs << dir + u"/logs"_s << u"Is a directory"_s << QString();
    // What the write touches, not the path as written: the file at the end of every link,
    // one that points nowhere included, and the temporaries beside it.
    const QString logs = dir + u"/logs"_s;
    const QStringList each{u"--junit"_s, u"REPORT"_s, u"--each"_s, golden, logs};
    const QString in_logs = u"it would be in the target folder "_s + logs;
    // The file takes the form the write's temporaries have beside report.xml: the report's name,
    // ".brivalo-" and six characters, which the write would remove as a leftover; so when such a
    // file is a target, a report at report.xml is refused.
    write_bytes(dir + u"/report.xml.brivalo-Ab12Cd"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    QTest::newRow("a log its write would remove as a leftover")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, dir + u"/report.xml.brivalo-Ab12Cd"_s}
        << dir + u"/report.xml"_s
        << u"its write would remove the target log "_s + dir + u"/report.xml.brivalo-Ab12Cd"_s
        << QString();
    // "-" means standard output, which --json already fills, so the two cannot share it.
    QTest::newRow("standard output, which the JSON document takes")
        << QStringList{u"--json"_s, u"--junit"_s, u"REPORT"_s, golden, t1} << u"-"_s
        << u"standard output carries the JSON document"_s << QString();
#ifdef Q_OS_WIN
    // Windows' other spellings of one file.
    const std::wstring native = QDir::toNativeSeparators(golden).toStdWString();
    QTest::newRow("the golden log in extended-length form")
        << inputs << u"\\\\?\\"_s + QDir::toNativeSeparators(golden) << u"it is the golden log"_s
        << QString();
    // GetShortPathNameW returns the length it wrote, or 0 when it fails, so the resize leaves the
    // string empty on failure and the row is then left out.
    std::wstring short_name(1024, L'\0');
    short_name.resize(GetShortPathNameW(native.c_str(), short_name.data(), 1024));
    // The row is left out too where the file has no short name distinct from its long one.
    if (!short_name.empty() &&
        QString::fromStdWString(short_name) != QDir::toNativeSeparators(golden))
        QTest::newRow("the golden log by its short name")
            << inputs << QString::fromStdWString(short_name) << u"it is the golden log"_s
            << QString();
    QTest::newRow("in a folder target, spelt in extended-length form")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, logs}
        << u"\\\\?\\"_s + QDir::toNativeSeparators(logs + u"/new.xml"_s) << in_logs << QString();
#endif
#ifndef Q_OS_WIN
    // QFile::link makes a symbolic link here, placed outside the logs folder but resolving into
    // it.
    QFile::link(logs + u"/a.log"_s, dir + u"/link-to-a-log"_s);
    QTest::newRow("a link to a log of --each")
        << each << dir + u"/link-to-a-log"_s << in_logs << QString();
    QTest::newRow("a link to the log of a folder target")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, logs} << dir + u"/link-to-a-log"_s
        << in_logs << QString();
    // A chain of two links must be followed to its last file before the folder is compared.
    QFile::link(dir + u"/link-to-a-log"_s, dir + u"/link-to-a-link"_s);
    QTest::newRow("a link to a link to a log")
        << each << dir + u"/link-to-a-link"_s << in_logs << QString();
    // The link points at a file not yet there; the write would create logs/report.xml, inside the
    // target folder.
    QFile::link(logs + u"/report.xml"_s, dir + u"/dangling"_s);
    QTest::newRow("a link that points into a target folder")
        << each << dir + u"/dangling"_s << in_logs << QString();
    // The relative link resolves against the folder holding it, not the working directory, and
    // still lands in logs.
    QFile::link(u"logs/report.xml"_s, dir + u"/dangling-relative"_s);
    QTest::newRow("a relative link that points into a target folder")
        << each << dir + u"/dangling-relative"_s << in_logs << QString();
    // The input column opens standard input on a log of the folder, so the check must follow the
    // descriptor to that file.
    QTest::newRow("standard input, open on a log of a target folder")
        << each << u"/proc/self/fd/0"_s << in_logs << logs + u"/a.log"_s;
    QTest::newRow("standard input, open on the golden log")
        << inputs << u"/dev/stdin"_s << u"it is the golden log"_s << golden;
    write_bytes(dir + u"/other.txt"_s, "other");
    // Standard input is open on a file for reading only, so a report written through this
    // descriptor fails with "Bad file descriptor".
    QTest::newRow("a stream open for reading only")
        << inputs << u"/dev/fd/0"_s << u"Bad file descriptor"_s << dir + u"/other.txt"_s;
    // Descriptor 9 is not open in the child, so this path names no stream.
    QTest::newRow("a stream that is not open")
        << inputs << u"/proc/self/fd/9"_s << u"Bad file descriptor"_s << QString();
    QFile::link(golden, dir + u"/link-to-golden"_s);
    QTest::newRow("a link to the golden log")
        << inputs << dir + u"/link-to-golden"_s << u"it is the golden log"_s << QString();
    QFile::link(dir, dir + u"/link-to-dir"_s);
    // t1.log reached through a linked folder is still the target t1, and the message names it as
    // the command line gave it.
    QTest::newRow("a target through a linked folder")
        << inputs << dir + u"/link-to-dir/t1.log"_s << u"it is the target log "_s + t1 << QString();
    ::mkfifo(QFile::encodeName(dir + u"/fifo"_s).constData(), 0600);
    // A FIFO and a link to one are both refused as not regular files, before anything is opened
    // for writing.
    QTest::newRow("a FIFO") << inputs << dir + u"/fifo"_s << u"Not a regular file"_s << QString();
    QFile::link(dir + u"/fifo"_s, dir + u"/link-to-fifo"_s);
    QTest::newRow("a link to a FIFO")
        << inputs << dir + u"/link-to-fifo"_s << u"Not a regular file"_s << QString();
    const QString socket = dir + u"/socket"_s;
    // Binding a Unix socket creates a socket file at that path, which then serves as the report's
    // path.
    run_process(u"/usr/bin/python3"_s,
                {u"-c"_s, u"import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])"_s,
                 socket});
    QTest::newRow("a socket") << inputs << socket << u"Not a regular file"_s << QString();
    // A device of its own, so that a fault replaces nothing of the machine's.
    const QString device = dir + u"/null"_s;
    // mknod works only with the right to make devices, so the row exists only where it succeeds,
    // for example not for a user without root's rights.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        QTest::newRow("a device") << inputs << device << u"Not a regular file"_s << QString();
#endif
}

// A report that would replace an input, or what is not a regular file, or that would lie in a
// folder read for logs, is refused before anything is decided: nothing printed, nothing written.
void CliJunitTest::junit_report_refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, report);
    QFETCH(QString, why);
    QFETCH(QString, input);
    // The anchors match only an argument that is exactly "REPORT", so no path that merely contains
    // the word is touched.
    args.replaceInStrings(QRegularExpression(u"^REPORT$"_s), report);
    const QString dir = path("refused");
    // Every entry under the folder is listed with its path, and regular files that are not links
    // with their bytes in hex; links, FIFOs, sockets, devices and folders get no content, so none
    // is read or followed.
    const auto before = [&] {
        QStringList listing;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            const QFileInfo info(entry);
            listing.append(entry + u' ' +
                           (info.isFile() && !info.isSymLink()
                                ? QString::fromLatin1(read_bytes(entry).toHex())
                                : QString()));
        }
        // Sorting makes the comparison independent of the order QDirIterator returns entries in.
        listing.sort();
        return listing;
    };
    const QStringList was = before();
    QProcess process;
    // The row's input file becomes the child's standard input, or the null device when the row
    // names none.
    process.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : input);
    process.start(check_program(), args);
    // A timeout of -1 waits as long as the child runs.
    QVERIFY(process.waitForFinished(-1));
    const brivalo::test::ProcessResult result{process.exitCode(), process.readAllStandardOutput(),
                                              process.readAllStandardError()};
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(result.out, QByteArray());
    // The whole of standard error is this one line, with the report as given and the row's reason.
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the report %1: %2\n"_s.arg(report, why));
    // The folder is unchanged: no file created, removed or altered and no temporary left.
    QCOMPARE(before(), was);
#ifndef Q_OS_WIN
    // The device still exists and is still not a regular file, so it was not replaced by a report.
    if (QTest::currentDataTag() == QByteArrayView("a device"))
        QVERIFY(QFileInfo(report).exists() && !QFileInfo(report).isFile());
#endif
}

// On Windows a shortcut is a file of its own, as Windows treats it: a report in its place
// replaces it and leaves the file it points to alone.
void CliJunitTest::junit_report_over_a_shortcut() {
#ifndef Q_OS_WIN
    QSKIP("Windows only: QFile::link makes a shortcut there, a symbolic link elsewhere");
#else
    const QString dir = path("shortcut");
    write_bytes(dir + u"/golden.log"_s, "{@BLOCK|A|\n");
    // On Windows QFile::link makes a .lnk shortcut, a file of its own pointing at the golden log.
    QVERIFY(QFile::link(dir + u"/golden.log"_s, dir + u"/report.lnk"_s));
    const auto result = run_process(check_program(), {u"--junit"_s, dir + u"/report.lnk"_s,
                                                      dir + u"/golden.log"_s, path("same.log")});
    // Exit code 1: same.log differs from this one-block golden log, so the run got past the report
    // check and wrote its report.
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(read_bytes(dir + u"/golden.log"_s), QByteArray("{@BLOCK|A|\n"));
    QVERIFY(read_bytes(dir + u"/report.lnk"_s).startsWith("<?xml "));
#endif
}

void CliJunitTest::junit_report_to_a_stream_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("redirect"); // the shell's, for the program's streams
    QTest::addColumn<QString>("lands");    // where the report is found: out.txt, out or err
    // Standard output is appended to out.txt, so a report to /dev/stdout must append to what the
    // file held, not truncate it.
    QTest::newRow("/dev/stdout appended to a file")
        << u"/dev/stdout"_s << u">> out.txt"_s << u"out.txt"_s;
    QTest::newRow("/proc/self/fd/1 appended to a file")
        << u"/proc/self/fd/1"_s << u">> out.txt"_s << u"out.txt"_s;
    QTest::newRow("- appended to a file") << u"-"_s << u">> out.txt"_s << u"out.txt"_s;
    // With pipefail the pipeline's exit code is the program's, not that of cat.
    QTest::newRow("- into a pipe") << u"-"_s << u"| cat"_s << u"out"_s;
    QTest::newRow("/dev/stderr") << u"/dev/stderr"_s << QString() << u"err"_s;
    QTest::newRow("/dev/fd/3 appended to a file")
        << u"/dev/fd/3"_s << u"3>> out.txt"_s << u"out.txt"_s;
    // link-to-fd is a symbolic link to /dev/fd/3, made fresh by the test before each row.
    QTest::newRow("a link to /dev/fd/3") << u"link-to-fd"_s << u"3>> out.txt"_s << u"out.txt"_s;
}

// A report to a path that names an open stream is written to the stream, whole, at the end;
// the file the stream is open on keeps what it held. Standard output then carries the report
// alone; beside another stream it carries the usual text.
void CliJunitTest::junit_report_to_a_stream() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    QFETCH(QString, report);
    QFETCH(QString, redirect);
    QFETCH(QString, lands);
    const QString dir = path("stream");
    QDir().mkpath(dir);
    // QFile::link does not replace an existing file, so an earlier row's link is removed first.
    QFile::remove(dir + u"/link-to-fd"_s);
    QFile::link(u"/dev/fd/3"_s, dir + u"/link-to-fd"_s);
    write_bytes(dir + u"/out.txt"_s, "earlier\n");
    // A second name for the file: a replacement would leave it holding the old content.
    QFile::remove(dir + u"/same-file.txt"_s);
    // The hard link gives out.txt a second name, so the comparison below shows the report went
    // into the same file and did not replace it.
    std::filesystem::create_hard_link(brivalo::to_fs_path(dir + u"/out.txt"_s),
                                      brivalo::to_fs_path(dir + u"/same-file.txt"_s));
    // $0 is the folder, $1 the program, $2 the report; the golden log is given twice, as golden
    // and as one target, and differs.log as the second target, so one verdict is True and one
    // False.
    const auto result = run_process(
        u"/bin/bash"_s, {u"-o"_s, u"pipefail"_s, u"-c"_s,
                         u"cd \"$0\" && \"$1\" --junit \"$2\" \"$3\" \"$3\" \"$4\" "_s + redirect,
                         dir, check_program(), report, path("golden.log"), path("differs.log")});
    // Exit code 1 comes from the difference in differs.log.
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(read_bytes(dir + u"/same-file.txt"_s), read_bytes(dir + u"/out.txt"_s));
    QByteArray xml = lands == u"out"_s   ? result.out
                     : lands == u"err"_s ? result.err
                                         : read_bytes(dir + u"/out.txt"_s);
    if (lands == u"out.txt"_s) {
        QVERIFY2(xml.startsWith("earlier\n"), xml.constData());
        // The 8 bytes removed are "earlier\n", so the rest must be the report alone, with no text
        // lines after it.
        xml.remove(0, 8);
    }
    QVERIFY2(xml.startsWith("<?xml ") && xml.endsWith("</testsuite>\n"), xml.constData());
    // Two targets, one of which differs, and no errors.
    QVERIFY(xml.contains("tests=\"2\" failures=\"1\" errors=\"0\""));
    const auto xmllint = run_process(u"xmllint"_s, {u"--noout"_s, u"-"_s}, xml);
    QVERIFY2(xmllint.exit_code == 0, xmllint.err.constData());
    const QByteArray text =
        "True\t" + path("golden.log").toUtf8() + "\nFalse\t" + path("differs.log").toUtf8() + '\n';
    // A report to "-", /proc/self/fd/1 or /dev/stdout takes standard output, which then carries no
    // text; any other stream leaves the usual True and False lines on it.
    const bool on_output = report == u"-"_s || report.endsWith(u'1') || report == u"/dev/stdout"_s;
    if (lands != u"out"_s)
        QCOMPARE(result.out, on_output ? QByteArray() : text);
    // Standard error stays empty unless the report itself is written there.
    if (lands != u"err"_s)
        QCOMPARE(result.err, QByteArray());
}

// `--junit -` on every platform: standard output carries the report alone.
void CliJunitTest::junit_report_to_standard_output() {
    const auto result = run_process(check_program(), {u"--junit"_s, u"-"_s, path("golden.log"),
                                                      path("same.log"), path("differs.log")});
    // Exit code 1 comes from differs.log; the report is the whole of standard output and standard
    // error is empty.
    QCOMPARE(result.exit_code, 1);
    QVERIFY2(result.out.startsWith("<?xml ") && result.out.trimmed().endsWith("</testsuite>"),
             result.out.constData());
    QVERIFY(result.out.contains("tests=\"2\" failures=\"1\""));
    QCOMPARE(result.err, QByteArray());
}

// A run that stops at its golden log leaves no report of an earlier run to be read as its own:
// the report holds one error that says what stopped it.
void CliJunitTest::junit_report_when_the_golden_log_cannot_be_read() {
    const QString report = path("stopped.xml");
    const QString golden = path("none.log");
    // Each mode, text and then --json, starts from a fresh old report holding a case for old.log.
    for (const QStringList& how : {QStringList{}, QStringList{u"--json"_s}}) {
        write_bytes(report, "<testsuite name=\"brivalo-check\" tests=\"1\"><testcase "
                            "name=\"old.log\"/></testsuite>\n");
        const auto result = run_process(
            check_program(), how + QStringList{u"--junit"_s, report, golden, path("same.log")});
        QCOMPARE(result.exit_code, 2);
        // The reason uses native separators, so on Windows it reads with backslashes.
        const QString why = u"Cannot read %1: "_s.arg(QDir::toNativeSeparators(golden));
        const QString said =
            how.isEmpty()
                ? output_text(result.err)
                : QString::fromStdString(
                      nlohmann::json::parse(result.out.toStdString())["error"].get<std::string>());
        // Without --json the reason is on standard error; with --json it is the document's
        // top-level error.
        QVERIFY2(said.contains(why), qPrintable(said));
        const QByteArray xml = read_bytes(report);
        QVERIFY2(xml.contains("tests=\"1\" failures=\"0\" errors=\"1\""), xml.constData());
        // The error's test case is named after the golden log as given on the command line.
        QVERIFY2(xml.contains("<testcase name=\"" + golden.toUtf8() + '"'), xml.constData());
        QVERIFY2(xml.contains("<error message=\"" + why.toUtf8()), xml.constData());
        // Nothing of the earlier report is kept.
        QVERIFY(!xml.contains("old.log"));
    }
}

// A report whose write fails part-way names itself at the end, keeps the old report whole and
// leaves the text output whole.
void CliJunitTest::junit_report_that_fails_part_way() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString report = path("part-way.xml");
    write_bytes(report, "<testsuite name=\"old\"/>\n");
    QStringList targets;
    // 300 targets make the report larger than ulimit allows, while the text lines, which reach the
    // test through a pipe, are not held to the limit.
    for (int i = 0; i < 300; ++i)
        targets.append(path("differs.log"));
    // ulimit -f 8 caps files at 8 blocks; "$@" passes the report, the golden log and the 300
    // targets.
    const auto result = run_process(
        u"/bin/bash"_s, QStringList{u"-c"_s, u"ulimit -f 8; exec \"$0\" --junit \"$@\""_s,
                                    check_program(), report, path("golden.log")} +
                            targets);
    QCOMPARE(result.exit_code, 2);
    // The failure is reported once, at the end, naming the report and the system's reason.
    QCOMPARE(result.err,
             "brivalo-check: Cannot write the report " + report.toUtf8() + ": File too large\n");
    // Every target still gets its line of text before the failed write.
    QCOMPARE(result.out.count('\n'), 300);
    QVERIFY(result.out.endsWith("False\t" + path("differs.log").toUtf8() + '\n'));
    QCOMPARE(read_bytes(report), QByteArray("<testsuite name=\"old\"/>\n"));
    // No temporary is left beside the report, hidden files included.
    QCOMPARE(QDir(_dir.path()).entryList({u"part-way.xml*"_s}, QDir::Files | QDir::Hidden),
             QStringList{u"part-way.xml"_s});
}

void CliJunitTest::junit_report_as_a_user_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only report") << u"read-only report"_s << u"Permission denied"_s;
    QTest::newRow("read-only folder") << u"read-only folder"_s << u"Permission denied"_s;
    QTest::newRow("a link into a read-only folder")
        << u"link, read-only"_s << u"Permission denied"_s;
    // %1 and %2 are filled in the test with the link and the path it points to.
    QTest::newRow("a link into a missing folder")
        << u"link, missing"_s << u"The link %1 points nowhere: %2 does not exist"_s;
    // This row checks a listing error instead, so it needs no reason.
    QTest::newRow("a folder that cannot be listed") << u"unlisted"_s << QString();
}

// What only a user without root's rights meets: the report checked before anything is decided
// as its write will meet it, and a folder of --each that cannot be listed named in its error.
void CliJunitTest::junit_report_as_a_user() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // An empty path ends the row with nothing checked.
    const QString dir = brivalo::test::limited_child({.unprivileged = true});
    if (dir.isEmpty())
        return;
    const QString golden = dir + u"/golden.log"_s;
    write_bytes(golden, "{@BLOCK|A|\n");
    // The locked folder is made read-only only at the end of the setup, so the links into it can
    // still be made.
    QDir().mkpath(dir + u"/locked"_s);
    QString report = dir + u"/report.xml"_s;
    if (kind == u"unlisted"_s) {
        QDir().mkpath(dir + u"/logs"_s);
        write_bytes(dir + u"/logs/a.log"_s, "{@BLOCK|A|\n");
        // With write permission alone the folder can be neither listed nor searched.
        QVERIFY(QFile::setPermissions(dir + u"/logs"_s, QFileDevice::WriteOwner));
        const auto result =
            run_process(check_program(), {u"--json"_s, u"--each"_s, golden, dir + u"/logs"_s});
        // Permissions are restored before any check, so a failing comparison does not leave a
        // folder that cannot be listed or removed.
        QFile::setPermissions(dir + u"/logs"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        QCOMPARE(result.exit_code, 2);
        VERIFY_JSON_REPORT(result.out);
        const auto document = nlohmann::json::parse(result.out.toStdString());
        QCOMPARE(QString::fromStdString(document["results"][0]["error"].get<std::string>()),
                 u"Failed to list target folder:\n%1/logs: Permission denied"_s.arg(dir));
        return;
    }
    if (kind == u"read-only report"_s) {
        write_bytes(report, "old");
        // The folder stays writable, so the refusal can only come from the report's own mode.
        QVERIFY(QFile::setPermissions(report, QFileDevice::ReadOwner));
    } else if (kind == u"read-only folder"_s) {
        report = dir + u"/locked/report.xml"_s;
    } else if (kind == u"link, read-only"_s) {
        QFile::link(dir + u"/locked/report.xml"_s, report);
    } else {
        QFile::link(dir + u"/missing/report.xml"_s, report);
        why = why.arg(report, dir + u"/missing/report.xml"_s);
    }
    // Read and search permission but no write: no file can be created in the locked folder.
    QVERIFY(
        QFile::setPermissions(dir + u"/locked"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Golden and target are the same file, so only the report check can make this run end with 2.
    const auto result = run_process(check_program(), {u"--junit"_s, report, golden, golden});
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the report %1: %2\n"_s.arg(report, why));
}

void CliJunitTest::junit_report_names_of_every_length_data() {
    QTest::addColumn<int>("length"); // of the report's name, in bytes
    // 255 bytes is the longest name common file systems take; ".brivalo-Ab12Cd" has 15 bytes, so
    // 240 is the longest name to which a temporary of that form can be added within 255, and 241
    // the first whose temporary must be cut short.
    for (const int length : {1, 240, 241, 248, 254, 255})
        QTest::addRow("%d bytes", length) << length;
    // A negative length marks the row of multi-byte characters.
    QTest::addRow("255 bytes of 2-byte characters") << -255;
}

// Every name the file system takes works as a report, the longest included: its temporary's
// name is cut short where the report's own would not leave room for it.
void CliJunitTest::junit_report_names_of_every_length() {
    QFETCH(int, length);
    QString name;
    if (length > 0)
        name = QString(length - 4, u'r') + u".xml"_s;
    else // 127 times U+00E4 and "x": 255 bytes of UTF-8, 128 UTF-16 units (Windows drops a last
         // ".")
        name = QString(127, QChar(0xE4)) + u'x';
    QDir().mkpath(path("long"));
    const QString report = path("long/") + name;
    // The second run finds the report there and replaces it, so both the create and replace paths
    // meet the long name.
    for (int run = 0; run < 2; ++run) { // a new report, then one replaced
        const auto result = run_process(
            check_program(), {u"--junit"_s, report, path("golden.log"), path("same.log")});
        // Standard error is compared first, so a failure shows the program's own message.
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.exit_code, 0);
        QVERIFY(read_bytes(report).contains("<testsuite name=\"brivalo-check\" tests=\"1\""));
    }
    // The folder holds the report and nothing else: no temporary remains, whether cut short or
    // not.
    QCOMPARE(QDir(path("long")).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    // The report is removed, so the folder holds nothing from this row.
    QFile::remove(report);
}

// With --junit, standard output is what the same call prints without it.
void CliJunitTest::junit_leaves_the_text_as_it_is() {
    // The four argument sets cover a difference, several targets, --explain and --json.
    for (const QStringList& args :
         {QStringList{path("golden.log"), path("differs.log")},
          QStringList{path("golden.log"), path("same.log"), path("differs.log")},
          QStringList{u"--explain"_s, path("golden.log"), path("differs.log")},
          QStringList{u"--json"_s, path("golden.log"), path("differs.log")}}) {
        const auto plain = run_process(check_program(), args);
        // The report is written to plain.xml, a file none of the argument sets reads.
        const auto with =
            run_process(check_program(), QStringList{u"--junit"_s, path("plain.xml")} + args);
        QCOMPARE(with.exit_code, plain.exit_code);
        QCOMPARE(with.out, plain.out);
        // With --json the document beside the report must still follow its schema.
        if (args.first() == u"--json"_s)
            VERIFY_JSON_REPORT(with.out);
        QCOMPARE(with.err, plain.err);
    }
}

// Qt Test's main runs the slots with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(CliJunitTest)
#include "junit_test.moc"
