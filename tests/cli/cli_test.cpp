// brivalo-check as scripts use it: a real child process, real files.

#include "cli/ordered_pool.h"
#include "core/file_io.h"
#include "core/log_file.h"
#include "core/utf8.h"
#include "support/limited_child.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using namespace Qt::StringLiterals;
using brivalo::test::read_bytes;
using brivalo::test::run_process;
using brivalo::test::write_bytes;

namespace {
// Every test starts brivalo-check through this path; the macro and the file name are joined as
// adjacent string literals at compile time, so the build fixes the path and nothing looks it up at
// run time.
QString check_program() {
    return QStringLiteral(BRIVALO_BIN_DIR "/brivalo-check");
}

// The problems that Debian's jsonschema finds in `document` against the published schema, one
// a line, or nothing. On Windows, where no such Python runs, nothing.
QString schema_problems(const QByteArray& document) {
#ifdef Q_OS_WIN
    // Returning empty here makes VERIFY_JSON_REPORT pass on Windows without any check.
    Q_UNUSED(document);
    return {};
#else
    // The script exits with a message when the validator module is absent. It checks the schema
    // itself before the document, reads the document from standard input as UTF-8 and prints one
    // line per error: its path inside the document as a list, then the message. Each of these, the
    // missing-module message and any Python traceback included, ends up as non-empty text, so a
    // broken setup fails the test instead of passing it.
    const QString validate = uR"py(import json, sys
try:
    from jsonschema import Draft202012Validator
except ImportError:
    sys.exit("python3-jsonschema is missing (scripts/setup.sh installs it)")
schema = json.load(open(sys.argv[1], encoding="utf-8"))
Draft202012Validator.check_schema(schema)
document = json.loads(sys.stdin.buffer.read().decode("utf-8"))
for error in Draft202012Validator(schema).iter_errors(document):
    print(list(error.absolute_path), error.message)
)py"_s;
    // The document goes in on standard input and the schema path goes in as the script's first
    // argument; the schema is found from the tests folder, so it follows the source tree, not the
    // build folder.
    const auto result = run_process(
        u"/usr/bin/python3"_s,
        {u"-c"_s, validate, QStringLiteral(BRIVALO_TESTS_DIR "/../docs/brivalo-check.schema.json")},
        document);
    // Both streams are joined before trimming, so the result is empty only when the script printed
    // nothing at all, whatever its exit code.
    return QString::fromUtf8(result.out + result.err).trimmed();
#endif
}

// A macro, not a function, because QVERIFY2 returns from the enclosing test function on failure;
// inside a helper it would only return from the helper. The do/while(false) wrapper makes it one
// statement, so it can stand as the body of an unbraced if, as in the --junit text test.
#define VERIFY_JSON_REPORT(document)                                                               \
    do {                                                                                           \
        const QString problems = schema_problems(document);                                        \
        QVERIFY2(problems.isEmpty(), qPrintable(problems));                                        \
    } while (false)

// brivalo-check with arguments given as bytes, in `dir` (Linux: Qt's arguments are text).
brivalo::test::ProcessResult run_with_bytes(const QString& dir, const QList<QByteArray>& args) {
    // QProcess takes arguments as text and encodes them, so bytes that are not UTF-8 could not
    // reach the program through it. Each argument travels as hex, which is plain ASCII. Python
    // turns it back into bytes, changes into dir, and execv replaces the Python process with
    // brivalo-check, so the exit code and streams are the program's own. Example: the bytes
    // "g\xfe.log" travel as "67fe2e6c6f67".
    QStringList hex{
        u"-c"_s,
        u"import os, sys; os.chdir(sys.argv[1]); "
        u"os.execv(sys.argv[2], [sys.argv[2]] + [bytes.fromhex(a) for a in sys.argv[3:]])"_s,
        dir, check_program()};
    for (const QByteArray& arg : args)
        hex.append(QString::fromLatin1(arg.toHex()));
    return run_process(u"/usr/bin/python3"_s, hex);
}

// Expected JSON text for names and limits with bytes that are not UTF-8 comes from the program's
// own decoder, so the test checks that the JSON carries that decoding rather than one that a
// second decoder would make.
QString decode(const QByteArray& bytes) {
    return brivalo::decode_utf8(bytes);
}

// Standard output or error as text: console lines on Windows end in CR LF.
QString output_text(const QByteArray& out) {
    // Without the replacement, exact comparisons against expectations that end in "\n" would fail
    // on Windows only; elsewhere the bytes are only decoded as UTF-8.
    QString text = QString::fromUtf8(out);
#ifdef Q_OS_WIN
    text.replace(u"\r\n"_s, u"\n"_s);
#endif
    return text;
}
} // namespace

// Each slot runs brivalo-check, a shell, Python or another reader as a child process over real
// files, then checks the exit code, the streams and the written files. QtTest runs the slots in
// declaration order, and each *_data slot feeds rows to the slot of the same name. The files made
// by initTestCase are shared by all slots, and several slots add subfolders to the same temporary
// folder, so names inside it must not collide between slots.
class CliTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so the fixture logs exist when the data functions build
    // their rows from these paths.
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void dump_prints_the_reference();
    void output_beyond_a_file_size_limit();
    void names_reach_a_pipe_as_utf8();
    void log_named_in_latin1_on_the_command_line();
    void each_keeps_the_order_of_the_names();
    void reports_are_read_back_by_real_readers();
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
    void arguments_taken_as_their_bytes_data();
    void arguments_taken_as_their_bytes();
    void junit_leaves_the_text_as_it_is();
    void names_cannot_forge_the_text();
    void no_two_names_shown_alike();
    void each_names_the_file_it_could_not_read();
    void report_written_when_the_reader_goes_away();
    void explain_lines_in_an_editors_error_list();
    void json_reports_follow_their_schema_data();
    void json_reports_follow_their_schema();
    void json_schema_ties_the_verdict_to_the_differences();
    void run_in_order_under_random_delays_data();
    void run_in_order_under_random_delays();
    void run_in_order_stops_at_an_exception_data();
    void run_in_order_stops_at_an_exception();
    void not_enough_memory_data();
    void not_enough_memory();

private:
    // Holds the fixture logs and the subfolders that the slots create; tests that need a folder
    // listing of their own, like the byte-name tests, make a separate TemporaryDir instead.
    brivalo::test::TemporaryDir _dir; // it holds names that are not UTF-8
    // fromLatin1 maps each byte of name to one character before the path is joined.
    QString path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
};

void CliTest::initTestCase() {
    write_bytes(path("golden.log"), "{@BLOCK|A|\n{@LIM1|1|2}}\nnoise\n{@BLOCK|B|\n");
    // Same blocks and limit as golden.log, but in another order, with CRLF line ends and with text
    // before and after the markers. The "equal" row expects True for it, so order, line ends and
    // surrounding text do not count.
    write_bytes(path("same.log"), "other\r\n{@BLOCK|B|\r\n{@BLOCK|A|x\r\n  {@LIM1|1|2}} tail\r\n");
    write_bytes(path("differs.log"), "{@BLOCK|A|\n{@LIM1|1|3}}\n{@BLOCK|C|\n");
    // A folder with a single log equal to the golden one. Named as a target without --each, the
    // folder stands for this file, and the rows with several targets print the file by its own
    // path.
    write_bytes(path("folder/first.log"), "{@BLOCK|A|\n{@LIM1|1|2}}\n{@BLOCK|B|\n");
    QDir().mkpath(path("empty"));
    // A folder whose only file has a name that is not UTF-8.
    QDir().mkpath(path("latin1"));
    // The name is built as bytes so that the 0xE4 byte reaches the file system as it is; a QString
    // path would be encoded and come out as other bytes.
    const QByteArray latin1 = QFile::encodeName(path("latin1")) + "/Messung_\xE4.log";
    QFile file;
    // fopen takes the raw bytes and QFile only wraps the handle. AutoCloseHandle makes the QFile
    // close it when it goes out of scope at the end of this function, which flushes the write.
    QVERIFY(file.open(std::fopen(latin1.constData(), "w"), QIODevice::WriteOnly,
                      QFileDevice::AutoCloseHandle));
    file.write("{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n");
}

// Exit status 0 means every target is equal, 1 means at least one differs, and 2 means something
// could not be read or the arguments were refused. The "several, one unreadable" row still expects
// 2 although its other targets are True. With one target only the verdict is printed; with
// several, each line is the verdict, a tab and the target's path.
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
    // With --explain each difference is a line of the form file:line: text. The limit line names
    // the target's position first and the golden one in parentheses.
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
    // The folder target is printed as the file it stands for, and results keep the order of the
    // arguments: the missing log first, then same.log, then the folder's log.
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
    // --each takes every log inside the folder as its own target.
    QTest::newRow("each file of a folder")
        << QStringList{u"--each"_s, golden, path("folder")} << 0
        << u"True\t%1\n"_s.arg(QDir::toNativeSeparators(path("folder/first.log"))) << QString();
    // --each refuses a plain file with an Error line and a message, then goes on to the folder.
    // One refused argument does not stop the others, but it still makes the status 2.
    QTest::newRow("each on a file")
        << QStringList{u"--each"_s, golden, path("same.log"), path("folder")} << 2
        << u"Error\t%1\nTrue\t%2\n"_s.arg(path("same.log"),
                                          QDir::toNativeSeparators(path("folder/first.log")))
        << u"--each takes folders: %1 is a file"_s.arg(path("same.log"));
    // --each prints an Error line for the empty folder, while the plain-target row below prints
    // nothing on standard output and only the message on standard error.
    QTest::newRow("each on an empty folder")
        << QStringList{u"--each"_s, golden, path("empty")} << 2
        << u"Error\t%1\n"_s.arg(path("empty")) << u"No log file found in:"_s;
    // --junit as the last argument has no file name to take; this is refused with status 2 and a
    // message that names the option.
    QTest::newRow("junit without a file")
        << QStringList{golden, path("same.log"), u"--junit"_s} << 2 << QString() << u"junit"_s;
    QTest::newRow("folder target")
        << QStringList{golden, path("folder")} << 0 << u"True\n"_s << QString();
    QTest::newRow("empty folder") << QStringList{golden, path("empty")} << 2 << QString()
                                  << u"No log file found in:\n"_s +
                                         QDir::toNativeSeparators(path("empty"));
#ifdef Q_OS_WIN
    // On Windows only the path is compared, since the reason text there is the system's own
    // wording.
    const QString not_found = QDir::toNativeSeparators(path("none.log")); // in Windows' words
#else
    const QString not_found = path("none.log") + u": No such file or directory"_s;
#endif
    // A folder as the golden log is refused: only targets may be folders.
    QTest::newRow("folder golden")
        << QStringList{path("folder"), golden} << 2 << QString()
        << u"Cannot read "_s + QDir::toNativeSeparators(path("folder")) + u": Is a directory"_s;
    QTest::newRow("missing golden")
        << QStringList{path("none.log"), golden} << 2 << QString() << u"Cannot read "_s + not_found;
#ifndef Q_OS_WIN // FIFOs, /dev/zero and /proc/self/mem are Linux's
    // The link is resolved inside the child, so it points at brivalo-check's own memory, which
    // cannot be read from offset 0.
    QFile::link(u"/proc/self/mem"_s, path("unreadable.log")); // fails at offset 0, even for root
    QTest::newRow("unreadable target")
        << QStringList{golden, path("unreadable.log")} << 2 << QString() << u"Input/output error"_s;
    // What is not a regular file is refused instead of read: a FIFO would block, /dev/zero
    // never end.
    ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600);
    // Only the end of the message is compared, since the path before it is the FIFO's full path.
    QTest::newRow("fifo golden") << QStringList{path("fifo"), golden} << 2 << QString()
                                 << u"fifo: Not a regular file"_s;
    // The whole message is fixed here because /dev/zero is given as an absolute path.
    QTest::newRow("device target") << QStringList{golden, u"/dev/zero"_s} << 2 << QString()
                                   << u"Cannot read /dev/zero: Not a regular file"_s;
#endif
    // The folder's only file has a name that is not UTF-8 and holds B before A with A's limit. The
    // True verdict shows that the folder listing opens that file by its bytes.
    QTest::newRow("folder named in latin1")
        << QStringList{golden, path("latin1")} << 0 << u"True\n"_s << QString();
    // A single argument gets the usage text, which names the GOLDEN argument, and status 2.
    QTest::newRow("one argument") << QStringList{golden} << 2 << QString() << u"GOLDEN"_s;
    // An unknown option is refused, and the message names it.
    QTest::newRow("unknown option")
        << QStringList{u"--fast"_s, golden, golden} << 2 << QString() << u"fast"_s;
    // --version exits 0 and prints one line on standard output.
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"brivalo-check 1.0.0\n"_s
                             << QString();
}

// QTEST compares against the current row's column by name. The err column is checked with
// contains, and an empty expected text is contained in any text, so rows with an empty err accept
// whatever standard error holds.
void CliTest::outcomes() {
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const auto result = run_process(check_program(), args);
    QTEST(result.exit_code, "status");
    QTEST(output_text(result.out), "out");
    QVERIFY2(output_text(result.err).contains(err), result.err.constData());
}

// The dump lists block names in file order with repeats, so Z appears twice. The limits object
// holds each name once, in order of first appearance, and each limit in this file comes out as
// null.
void CliTest::dump_prints_the_reference() {
    write_bytes(path("dump.log"), "{@BLOCK|Z|\n{@LIM1|\xC3\xA9}}\n{@BLOCK|A|\n{@BLOCK|Z|\n");
    const auto result = run_process(check_program(), {u"--dump"_s, path("dump.log")});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(output_text(result.out), u"{\n  \"blocks\": [\n    \"Z\",\n    \"A\",\n    \"Z\"\n"
                                      u"  ],\n  \"limits\": {\n    \"Z\": null,\n"
                                      u"    \"A\": null\n  }\n}\n"_s);
    // --help exits 0 and describes --explain on standard output.
    const auto help = run_process(check_program(), {u"--help"_s});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.contains("--explain"));
}

// Under a file-size limit the output to a file fails with "File too large" and is reported,
// instead of SIGXFSZ ending the program without a word.
void CliTest::output_beyond_a_file_size_limit() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    write_bytes(path("limited.log"), "{@BLOCK|Z|\n");
    // ulimit -f 0 sets the largest file the shell may write to zero, and exec replaces the shell
    // with the program, which keeps that limit. $0, $1 and $2 are the arguments after the script,
    // so the program's path and the two file names need no quoting inside the script text.
    const auto result =
        run_process(u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\" --dump \"$1\" > \"$2\""_s,
                                   check_program(), path("limited.log"), path("limited.json")});
    // Status 2 and the exact one-line text show that the write error came back to the program as
    // an error it could report.
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the output: File too large\n"_s);
}

// Output that goes to a pipe or a file is UTF-8, whatever the console's code page would be:
// Cyrillic, CJK and a character beyond U+FFFF, in a name printed and in a path reported.
void CliTest::names_reach_a_pipe_as_utf8() {
    const QString name = u"\u041f\u0440\u0438\u0431\u043e\u0440 \u6e2c\u5b9a \U0001F642"_s;
    // The log is named after the text itself, so the path printed in the error below holds the
    // same characters.
    const QString log = _dir.filePath(name + u".log"_s);
    write_bytes(log, "{@BLOCK|" + name.toUtf8() + "|\n");
    const auto dump = run_process(check_program(), {u"--dump"_s, log});
    QCOMPARE(dump.exit_code, 0);
    QVERIFY2(dump.out.contains("\"" + name.toUtf8() + "\": null"), dump.out.constData());
    // A path below a folder that does not exist. Reading it fails, and the error must repeat the
    // path in UTF-8 at the start of standard error.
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
    // printf turns each octal escape into one byte, which makes two files whose names differ only
    // in a byte that is not valid UTF-8. The first call compares them: A against B gives False,
    // which could not happen if both names were opened as the same file. The second call compares
    // the first file with the Latin-1-named fixture log through a relative path, and gives False
    // because that log also holds block B.
    const QString script =
        u"cd \"$0\" && printf '{@BLOCK|A|\\n' > \"$(printf 'G_\\344.log')\" && "
        u"printf '{@BLOCK|B|\\n' > \"$(printf 'G_\\366.log')\" && "
        u"\"$1\" \"$(printf 'G_\\344.log')\" \"$(printf 'G_\\366.log')\"; "
        u"\"$1\" \"$(printf 'G_\\344.log')\" \"$(printf 'latin1/Messung_\\344.log')\""_s;
    const auto result = run_process(u"/bin/sh"_s, {u"-c"_s, script, _dir.path(), check_program()});
    // An empty standard error shows that all four paths were opened.
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("False\nFalse\n"));
}

// Results decided on several workers come out in the byte order of the names, whatever the
// listing order, each with its own verdict, and the exit status sums them up.
void CliTest::each_keeps_the_order_of_the_names() {
    const QString folder = path("many");
    QStringList names;
    // Every seventh log, from log3 on, gives A another limit and drops B, so it differs. The
    // others match the golden log and carry i*37 bytes of padding, from none up to 11063 bytes, so
    // the workers spend unequal time on them and finish out of order.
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
    // Sorting by UTF-8 bytes gives the order the program must print: log10.log comes before
    // log2.log because '1' sorts before '2', and upper-case names come before lower-case ones.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QString expected;
    for (const QString& name : names) {
        // The number is read back from logN.log. The four extra names get 0, which is not 3 modulo
        // 7, so they are expected True.
        const int i =
            name.startsWith(u"log"_s) ? QFileInfo(name).completeBaseName().mid(3).toInt() : 0;
        expected += (i % 7 == 3 ? u"False\t"_s : u"True\t"_s) +
                    QDir::toNativeSeparators(folder + u'/' + name) + u'\n';
    }
    const auto result = run_process(check_program(), {u"--each"_s, path("golden.log"), folder});
    // Status 1: some logs differ and none failed to read.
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
    // Three targets: the folder holding the one hostile log, the golden log against itself, and a
    // missing file; the missing one makes the status 2.
    const auto result =
        run_process(check_program(), {u"--json"_s, u"--junit"_s, report, golden,
                                      path("hostile/logs"), golden, path("hostile/none.log")});
    QCOMPARE(result.exit_code, 2);
    VERIFY_JSON_REPORT(result.out);

    const auto document = nlohmann::json::parse(result.out.toStdString());
    const auto text = [](const nlohmann::json& value) {
        return QString::fromStdString(value.get<std::string>());
    };
    // golden and each result's target hold the arguments as given, while log holds the file that
    // was read, with native separators.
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
    // Decoding turns the 0xFF byte into a replacement character. The JSON must carry that text
    // with its quotes, backslashes and control characters escaped, which the parse above undoes.
    QCOMPARE(text(differences[2]["block"]), decode(hostile_name));
    QCOMPARE(text(differences[2]["golden"]["limit"]), decode(hostile_limit));
    QCOMPARE(differences[2]["golden"]["line"].get<int>(), 2);
    QCOMPARE(text(differences[2]["target"]["limit"]), u"{@LIM1|y}}"_s);
    QCOMPARE(differences[2]["target"]["line"].get<int>(), 3);
    // The golden log compared with itself is true; the missing file's result carries its target
    // and an error message.
    QCOMPARE(results[1]["verdict"].get<bool>(), true);
    QCOMPARE(text(results[2]["target"]), path("hostile/none.log"));
    QVERIFY(text(results[2]["error"]).startsWith(u"Cannot read "_s));
    // U+2028 is escaped, so the document is also JavaScript.
    QVERIFY(!result.out.contains("\xE2\x80\xA8"));

#ifdef Q_OS_WIN
    QSKIP("the JUnit readers are Debian's");
#else
    // --noout keeps xmllint from printing the document; exit code 0 means the report is
    // well-formed XML.
    const auto xmllint = run_process(u"xmllint"_s, {u"--noout"_s, report});
    QVERIFY2(xmllint.exit_code == 0, xmllint.err.constData());
    // The script loads the report with junitparser and prints one JSON object. It holds the
    // suite's counts, time and timestamp and, for each case, its name, classname, file attribute,
    // time, and the kind, message and text of each result. The C++ side can then check what a CI
    // reader would see.
    const QString read_back = uR"(import json, sys
from junitparser import JUnitXml, Failure, Error
suite = JUnitXml.fromfile(sys.argv[1])
cases = []
for case in suite:
    outcome = [{"kind": type(r).__name__, "message": r.message, "text": r.text} for r in case.result]
    cases.append({"name": case.name, "classname": case.classname, "result": outcome,
                  "file": case._elem.get("file"), "time": case.time})
print(json.dumps({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                  "errors": suite.errors, "cases": cases, "time": suite.time,
                  "timestamp": suite.timestamp}))
)"_s;
    const auto junit = run_process(u"/usr/bin/python3"_s, {u"-c"_s, read_back, report});
    QVERIFY2(junit.exit_code == 0, junit.err.constData());
    const auto suite = nlohmann::json::parse(junit.out.toStdString());
    QCOMPARE(suite["name"].get<std::string>(), "brivalo-check");
    // Three cases: the hostile log fails, the golden log against itself passes, and the missing
    // file is an error, which gives one failure and one error.
    QCOMPARE(suite["tests"].get<int>(), 3);
    QCOMPARE(suite["failures"].get<int>(), 1);
    QCOMPARE(suite["errors"].get<int>(), 1);
    // What CI servers show: the log of each case and the seconds it took, the suite's time and
    // when it ran.
    const auto started = QDateTime::fromString(text(suite["timestamp"]), Qt::ISODate);
    QVERIFY2(started.isValid() && qAbs(started.secsTo(QDateTime::currentDateTime())) < 60,
             suite["timestamp"].dump().c_str());
    QVERIFY(suite["time"].get<double>() >= 0 && suite["time"].get<double>() < 60);
    const auto& cases = suite["cases"];
    for (const auto& each : cases)
        QVERIFY(each["time"].get<double>() >= 0 && each["time"].get<double>() < 60);
    // A case's file attribute is its target's own path: the golden log for the self-comparison and
    // the missing path for the error case.
    QCOMPARE(text(cases[1]["file"]), golden);
    QCOMPARE(text(cases[2]["file"]), path("hostile/none.log"));
    // Names in the one shown form, which holds no control character.
    const QString shown_log =
        u"$'%1/hostile/logs/run \"1\"\\\\ \\342\\200\\250 \\E&.log'"_s.arg(_dir.path());
    QCOMPARE(text(cases[0]["name"]), shown_log);
    QCOMPARE(text(cases[0]["file"]), shown_log);
    // classname is the golden log's file name without its folder.
    QCOMPARE(text(cases[0]["classname"]), u"golden.log"_s);
    QCOMPARE(text(cases[0]["result"][0]["kind"]), u"Failure"_s);
    QCOMPARE(text(cases[0]["result"][0]["message"]),
             u"Block only in the golden log: G (%1:3)"_s.arg(golden));
    // The failure text holds one line per difference, in the JSON order. The limit line quotes the
    // block name: its backslash is doubled, \x01 becomes \001, ESC \E, the tab \t, DEL \177, and
    // the 0xFF byte shows as U+FFFD.
    const QStringList lines = text(cases[0]["result"][0]["text"]).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[2].startsWith(
                 u"Limit differs for block $'V\"a\\\\t<&>]]>\\001\\E\\tz\\177\ufffd':"_s),
             qPrintable(lines[2]));
    // junitparser shows a passed case as an empty result list.
    QVERIFY(cases[1]["result"].empty());
    QCOMPARE(text(cases[2]["name"]), path("hostile/none.log"));
    QCOMPARE(text(cases[2]["result"][0]["kind"]), u"Error"_s);
#endif
}

// A report that cannot be written stops brivalo-check before anything is decided or printed;
// one whose write fails at the end keeps the old report whole.
// The strict form follows Brivalo's JUnit schema, which holds the strictest readers' rules; the
// default form differs from it only by the `file` of each test case.
void CliTest::junit_reports_follow_their_schema() {
    BRIVALO_LINUX_ONLY("runs Debian's xmllint");
    const QString schema = QStringLiteral(BRIVALO_TESTS_DIR "/../docs/brivalo-check.junit.xsd");
    // The inputs include a file whose name holds ESC, U+2028, an ampersand and angle brackets,
    // with a block name and a limit that hold control bytes, so the schema check covers escaping
    // in both attributes and text.
    const QString hostile = path("schema/\x1b x\u2028 & <y>.log");
    write_bytes(hostile, "{@BLOCK|A\x01|\n{@LIM1|\x02}}\n");
    // The missing none.log adds an error case beside the failures and passes, so every kind of
    // case gets validated; it also makes the status 2.
    const QStringList inputs{path("golden.log"), path("same.log"), path("differs.log"),
                             path("none.log"), hostile};
    // xmllint reads the document from standard input ("-") and validates it against the XSD; exit
    // code 0 means the document is valid.
    const auto validate = [&](const QByteArray& xml) {
        return run_process(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, schema, u"-"_s}, xml);
    };
    const QString strict = path("schema/strict.xml");
    const auto written = run_process(
        check_program(), QStringList{u"--junit-strict"_s, u"--junit"_s, strict} + inputs);
    QCOMPARE(written.exit_code, 2);
    const auto checked = validate(read_bytes(strict));
    QVERIFY2(checked.exit_code == 0, checked.err.constData());
    // The strict form leaves out each test case's file attribute, which the schema does not allow.
    QVERIFY(!read_bytes(strict).contains(" file=\""));

    const QString plain = path("schema/plain.xml");
    run_process(check_program(), QStringList{u"--junit"_s, plain} + inputs);
    const auto refused = validate(read_bytes(plain));
    // xmllint exits 3 when a well-formed document fails validation. The message check shows that
    // the default form is rejected for its file attributes.
    QCOMPARE(refused.exit_code, 3);
    QVERIFY2(refused.err.contains("attribute 'file': The attribute 'file' is not allowed"),
             refused.err.constData());
    // With every file attribute removed, the default form validates, so that attribute is its only
    // difference from the schema.
    QString without_file = QString::fromUtf8(read_bytes(plain));
    without_file.remove(QRegularExpression(u" file=\"[^\"]*\""_s));
    const auto taken = validate(without_file.toUtf8());
    QVERIFY2(taken.exit_code == 0, taken.err.constData());
    // --junit-strict without --junit is refused with this exact message.
    QCOMPARE(
        run_process(check_program(), {u"--junit-strict"_s, path("golden.log"), path("same.log")})
            .err,
        "brivalo-check: --junit-strict goes with --junit FILE\n");
}

// Three paths where no file can be written: one in a folder that does not exist, an existing
// folder, and one below a regular file.
void CliTest::junit_report_that_cannot_be_written() {
    const QString golden = path("golden.log");
    for (const QString& report :
         {path("missing/report.xml"), path("empty"), path("same.log/r.xml")}) {
        const auto result = run_process(check_program(), {u"--junit"_s, report, golden, golden});
        QCOMPARE(result.exit_code, 2);
        // Nothing appears on standard output, because the report's path is checked before any
        // comparison is made or any verdict is printed.
        QCOMPARE(result.out, QByteArray());
        // The message repeats the path as given, in UTF-8, and then gives the system's reason.
        QVERIFY2(result.err.startsWith("brivalo-check: Cannot write the report " + report.toUtf8() +
                                       ": "),
                 result.err.constData());
    }
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString report = path("old-report.xml");
    write_bytes(report, "<testsuite name=\"old\"/>\n");
    // With the file-size limit at zero, the report's write fails only after the checks have passed
    // and the golden log has been compared with itself twice.
    const auto limited = run_process(
        u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\" --junit \"$1\" \"$2\" \"$2\" \"$2\""_s,
                       check_program(), report, golden});
    QCOMPARE(limited.exit_code, 2);
    QVERIFY2(limited.err.contains("File too large"), limited.err.constData());
    // The old report is unchanged, and the listing, hidden files included, shows that no temporary
    // file beside the report survives the failed write.
    QCOMPARE(read_bytes(report), QByteArray("<testsuite name=\"old\"/>\n"));
    QCOMPARE(QDir(_dir.path()).entryList({u"old-report.xml*"_s}, QDir::Files | QDir::Hidden),
             QStringList{u"old-report.xml"_s});
}

// In each row, args holds the arguments, report is the path given to --junit, why is the reason
// the program must print, and input is the file opened as standard input. The rows cover the same
// file reached through other spellings, through links and through open streams, and files that are
// not regular, because the check must concern the file the write would actually touch.
void CliTest::junit_report_refused_data() {
    QTest::addColumn<QStringList>("args"); // "REPORT" stands for the report's path
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("input"); // a file as standard input, or none
    const QString dir = path("refused");
    write_bytes(dir + u"/golden.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    write_bytes(dir + u"/t1.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    write_bytes(dir + u"/logs/a.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    const QString golden = dir + u"/golden.log"_s;
    const QString t1 = dir + u"/t1.log"_s;
    const QStringList inputs{u"--junit"_s, u"REPORT"_s, golden, t1};
    // The report may not be an input: naming the golden log or a target as the report is refused,
    // and the message says which one it is.
    QTest::newRow("the golden log") << inputs << golden << u"it is the golden log"_s << QString();
    QTest::newRow("a target") << inputs << t1 << u"it is the target log "_s + t1 << QString();
    // logs/../golden.log names the golden log through another spelling and is still recognised.
    QTest::newRow("the golden log, spelt otherwise")
        << inputs << dir + u"/logs/../golden.log"_s << u"it is the golden log"_s << QString();
    // The target need not exist: a missing target spelt with ./ is still refused as the report,
    // and the message names it the way it was given among the inputs.
    QTest::newRow("a target missing, by its name")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, dir + u"/none.log"_s}
        << dir + u"/./none.log"_s << u"it is the target log "_s + dir + u"/none.log"_s << QString();
    // With --each, any path inside a target folder is refused, even a new file, since it could be
    // listed among the logs.
    QTest::newRow("in a folder of --each")
        << QStringList{u"--junit"_s, u"REPORT"_s, u"--each"_s, golden, dir + u"/logs"_s}
        << dir + u"/logs/report.xml"_s << u"it would be in the target folder "_s + dir + u"/logs"_s
        << QString();
    QTest::newRow("a log of --each")
        << QStringList{u"--junit"_s, u"REPORT"_s, u"--each"_s, golden, dir + u"/logs"_s}
        << dir + u"/logs/a.log"_s << u"it would be in the target folder "_s + dir + u"/logs"_s
        << QString();
    // A folder given as a plain target is treated the same way as one given with --each.
    QTest::newRow("in a folder target")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, dir + u"/logs"_s}
        << dir + u"/logs/new.xml"_s << u"it would be in the target folder "_s + dir + u"/logs"_s
        << QString();
    // An empty string as the report's name.
    QTest::newRow("no name") << inputs << QString() << u"no file name given"_s << QString();
    QTest::newRow("a folder") << inputs << dir + u"/logs"_s << u"Is a directory"_s << QString();
    // What the write touches, not the path as written: the file at the end of every link,
    // one that points nowhere included, and the temporaries beside it.
    const QString logs = dir + u"/logs"_s;
    const QStringList each{u"--junit"_s, u"REPORT"_s, u"--each"_s, golden, logs};
    const QString in_logs = u"it would be in the target folder "_s + logs;
    // This file's name has the form of the report's temporary files beside it. Given as a target,
    // it is refused because writing report.xml would remove it as a leftover.
    write_bytes(dir + u"/report.xml.brivalo-Ab12Cd"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n");
    QTest::newRow("a log its write would remove as a leftover")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, dir + u"/report.xml.brivalo-Ab12Cd"_s}
        << dir + u"/report.xml"_s
        << u"its write would remove the target log "_s + dir + u"/report.xml.brivalo-Ab12Cd"_s
        << QString();
    // With --json, standard output already carries the JSON document, so "-" cannot also take the
    // report.
    QTest::newRow("standard output, which the JSON document takes")
        << QStringList{u"--json"_s, u"--junit"_s, u"REPORT"_s, golden, t1} << u"-"_s
        << u"standard output carries the JSON document"_s << QString();
#ifdef Q_OS_WIN
    // Windows' other spellings of one file.
    const std::wstring native = QDir::toNativeSeparators(golden).toStdWString();
    QTest::newRow("the golden log in extended-length form")
        << inputs << u"\\\\?\\"_s + QDir::toNativeSeparators(golden) << u"it is the golden log"_s
        << QString();
    // GetShortPathNameW returns the length it wrote, or 0 on failure. Resizing to that result
    // leaves an empty string on failure, and the row is skipped then, or when the short name
    // equals the long one.
    std::wstring short_name(1024, L'\0');
    short_name.resize(GetShortPathNameW(native.c_str(), short_name.data(), 1024));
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
    // A link to a log of the target folder that lies outside that folder, so the check has to
    // follow the link.
    QFile::link(logs + u"/a.log"_s, dir + u"/link-to-a-log"_s);
    QTest::newRow("a link to a log of --each")
        << each << dir + u"/link-to-a-log"_s << in_logs << QString();
    QTest::newRow("a link to the log of a folder target")
        << QStringList{u"--junit"_s, u"REPORT"_s, golden, logs} << dir + u"/link-to-a-log"_s
        << in_logs << QString();
    QFile::link(dir + u"/link-to-a-log"_s, dir + u"/link-to-a-link"_s);
    QTest::newRow("a link to a link to a log")
        << each << dir + u"/link-to-a-link"_s << in_logs << QString();
    // A link to a file that does not exist yet; writing through it would create the file inside
    // the target folder.
    QFile::link(logs + u"/report.xml"_s, dir + u"/dangling"_s);
    QTest::newRow("a link that points into a target folder")
        << each << dir + u"/dangling"_s << in_logs << QString();
    // The relative link target is resolved from the link's own folder, which gives
    // refused/logs/report.xml, not from the current directory.
    QFile::link(u"logs/report.xml"_s, dir + u"/dangling-relative"_s);
    QTest::newRow("a relative link that points into a target folder")
        << each << dir + u"/dangling-relative"_s << in_logs << QString();
    // /proc/self/fd/0 names the program's standard input, which the test opens on a log of the
    // target folder, so the write would land in that log.
    QTest::newRow("standard input, open on a log of a target folder")
        << each << u"/proc/self/fd/0"_s << in_logs << logs + u"/a.log"_s;
    // /dev/stdin, with standard input open on the golden log, is recognised as the golden log.
    QTest::newRow("standard input, open on the golden log")
        << inputs << u"/dev/stdin"_s << u"it is the golden log"_s << golden;
    write_bytes(dir + u"/other.txt"_s, "other");
    // A stream open for reading only cannot take the report, and the refusal carries the system's
    // reason.
    QTest::newRow("a stream open for reading only")
        << inputs << u"/dev/fd/0"_s << u"Bad file descriptor"_s << dir + u"/other.txt"_s;
    // Descriptor 9 is not open in the program, so this path names no stream.
    QTest::newRow("a stream that is not open")
        << inputs << u"/proc/self/fd/9"_s << u"Bad file descriptor"_s << QString();
    QFile::link(golden, dir + u"/link-to-golden"_s);
    QTest::newRow("a link to the golden log")
        << inputs << dir + u"/link-to-golden"_s << u"it is the golden log"_s << QString();
    // A link to the whole folder makes refused/link-to-dir/t1.log a second path to the target
    // t1.log.
    QFile::link(dir, dir + u"/link-to-dir"_s);
    QTest::newRow("a target through a linked folder")
        << inputs << dir + u"/link-to-dir/t1.log"_s << u"it is the target log "_s + t1 << QString();
    ::mkfifo(QFile::encodeName(dir + u"/fifo"_s).constData(), 0600);
    QTest::newRow("a FIFO") << inputs << dir + u"/fifo"_s << u"Not a regular file"_s << QString();
    QFile::link(dir + u"/fifo"_s, dir + u"/link-to-fifo"_s);
    QTest::newRow("a link to a FIFO")
        << inputs << dir + u"/link-to-fifo"_s << u"Not a regular file"_s << QString();
    const QString socket = dir + u"/socket"_s;
    // Binding an AF_UNIX socket leaves a socket file at that path after Python exits.
    run_process(u"/usr/bin/python3"_s,
                {u"-c"_s, u"import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])"_s,
                 socket});
    QTest::newRow("a socket") << inputs << socket << u"Not a regular file"_s << QString();
    // A device of its own, so that a fault replaces nothing of the machine's.
    const QString device = dir + u"/null"_s;
    // Making a character device needs privileges, so this row is added only when the node was
    // actually made.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        QTest::newRow("a device") << inputs << device << u"Not a regular file"_s << QString();
#endif
}

// A report that would replace an input, or what is not a regular file, or that would lie in a
// folder read for logs, is refused before anything is decided: nothing printed, nothing written.
void CliTest::junit_report_refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, report);
    QFETCH(QString, why);
    QFETCH(QString, input);
    // The anchors match only an argument that is exactly REPORT, so a path that contains the word
    // keeps its text.
    args.replaceInStrings(QRegularExpression(u"^REPORT$"_s), report);
    const QString dir = path("refused");
    // The listing records every entry below the folder, hidden ones too, with the content in hex
    // for regular files that are not links. Links, FIFOs, sockets and devices are recorded by name
    // only: reading a FIFO would block, and following links would read files elsewhere. The
    // iterator does not follow the link to the folder itself, so it cannot loop.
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
        listing.sort();
        return listing;
    };
    const QStringList was = before();
    // QProcess is used directly because a row may need standard input from a file; the null device
    // keeps the program from reading the test's own input.
    QProcess process;
    process.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : input);
    process.start(check_program(), args);
    QVERIFY(process.waitForFinished(-1));
    const brivalo::test::ProcessResult result{process.exitCode(), process.readAllStandardOutput(),
                                              process.readAllStandardError()};
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the report %1: %2\n"_s.arg(report, why));
    // The listings before and after must be equal: no file written, replaced, removed or left
    // behind.
    QCOMPARE(before(), was);
#ifndef Q_OS_WIN
    // The device node is still there and still not a regular file, so it was neither replaced nor
    // removed.
    if (QTest::currentDataTag() == QByteArrayView("a device"))
        QVERIFY(QFileInfo(report).exists() && !QFileInfo(report).isFile());
#endif
}

// On Windows a shortcut is a file of its own, as Windows treats it: a report in its place
// replaces it and leaves the file it points to alone.
void CliTest::junit_report_over_a_shortcut() {
#ifndef Q_OS_WIN
    QSKIP("Windows only: QFile::link makes a shortcut there, a symbolic link elsewhere");
#else
    const QString dir = path("shortcut");
    write_bytes(dir + u"/golden.log"_s, "{@BLOCK|A|\n");
    QVERIFY(QFile::link(dir + u"/golden.log"_s, dir + u"/report.lnk"_s));
    const auto result = run_process(check_program(), {u"--junit"_s, dir + u"/report.lnk"_s,
                                                      dir + u"/golden.log"_s, path("same.log")});
    // Status 1 because golden.log holds only block A, while same.log differs from it.
    QCOMPARE(result.exit_code, 1);
    // The file the shortcut pointed to keeps its content, while the shortcut's own path now holds
    // the XML report.
    QCOMPARE(read_bytes(dir + u"/golden.log"_s), QByteArray("{@BLOCK|A|\n"));
    QVERIFY(read_bytes(dir + u"/report.lnk"_s).startsWith("<?xml "));
#endif
}

void CliTest::junit_report_to_a_stream_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("redirect"); // the shell's, for the program's streams
    QTest::addColumn<QString>("lands");    // where the report is found: out.txt, out or err
    // Each row gives the report path, the shell redirection added to the command, and where the
    // XML is expected to end up.
    QTest::newRow("/dev/stdout appended to a file")
        << u"/dev/stdout"_s << u">> out.txt"_s << u"out.txt"_s;
    QTest::newRow("/proc/self/fd/1 appended to a file")
        << u"/proc/self/fd/1"_s << u">> out.txt"_s << u"out.txt"_s;
    QTest::newRow("- appended to a file") << u"-"_s << u">> out.txt"_s << u"out.txt"_s;
    QTest::newRow("- into a pipe") << u"-"_s << u"| cat"_s << u"out"_s;
    QTest::newRow("/dev/stderr") << u"/dev/stderr"_s << QString() << u"err"_s;
    QTest::newRow("/dev/fd/3 appended to a file")
        << u"/dev/fd/3"_s << u"3>> out.txt"_s << u"out.txt"_s;
    QTest::newRow("a link to /dev/fd/3") << u"link-to-fd"_s << u"3>> out.txt"_s << u"out.txt"_s;
}

// A report to a path that names an open stream is written to the stream, whole, at the end;
// the file the stream is open on keeps what it held. Standard output then carries the report
// alone; beside another stream it carries the usual text.
void CliTest::junit_report_to_a_stream() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    QFETCH(QString, report);
    QFETCH(QString, redirect);
    QFETCH(QString, lands);
    const QString dir = path("stream");
    QDir().mkpath(dir);
    // The link and the hard link are removed and made again for each row, since making either
    // fails when the name already exists.
    QFile::remove(dir + u"/link-to-fd"_s);
    QFile::link(u"/dev/fd/3"_s, dir + u"/link-to-fd"_s);
    // out.txt starts with a known line, so the rows that append can check that the report follows
    // it rather than replacing it.
    write_bytes(dir + u"/out.txt"_s, "earlier\n");
    // A second name for the file: a replacement would leave it holding the old content.
    QFile::remove(dir + u"/same-file.txt"_s);
    // If the program replaced out.txt with a new file, same-file.txt would keep the old content
    // and the comparison below would fail; equal content shows the report went into the existing
    // file.
    std::filesystem::create_hard_link(brivalo::to_fs_path(dir + u"/out.txt"_s),
                                      brivalo::to_fs_path(dir + u"/same-file.txt"_s));
    // pipefail makes the status of "| cat" the program's own. The program compares the golden log
    // with itself and with differs.log, so the report has two cases and one failure, and the
    // status is 1.
    const auto result = run_process(
        u"/bin/bash"_s, {u"-o"_s, u"pipefail"_s, u"-c"_s,
                         u"cd \"$0\" && \"$1\" --junit \"$2\" \"$3\" \"$3\" \"$4\" "_s + redirect,
                         dir, check_program(), report, path("golden.log"), path("differs.log")});
    QCOMPARE(result.exit_code, 1);
    QCOMPARE(read_bytes(dir + u"/same-file.txt"_s), read_bytes(dir + u"/out.txt"_s));
    QByteArray xml = lands == u"out"_s   ? result.out
                     : lands == u"err"_s ? result.err
                                         : read_bytes(dir + u"/out.txt"_s);
    if (lands == u"out.txt"_s) {
        QVERIFY2(xml.startsWith("earlier\n"), xml.constData());
        // Drops the 8 bytes of "earlier\n" so the rest can be checked as the report alone.
        xml.remove(0, 8);
    }
    QVERIFY2(xml.startsWith("<?xml ") && xml.endsWith("</testsuite>\n"), xml.constData());
    QVERIFY(xml.contains("tests=\"2\" failures=\"1\" errors=\"0\""));
    const auto xmllint = run_process(u"xmllint"_s, {u"--noout"_s, u"-"_s}, xml);
    QVERIFY2(xmllint.exit_code == 0, xmllint.err.constData());
    // The verdict lines the program prints for the two targets, one True and one False.
    const QByteArray text =
        "True\t" + path("golden.log").toUtf8() + "\nFalse\t" + path("differs.log").toUtf8() + '\n';
    // The report goes to descriptor 1 for "-", /dev/stdout and /proc/self/fd/1, which is the only
    // row path ending in 1. In those rows standard output holds nothing but the report; for
    // /dev/fd/3 and /dev/stderr it carries the verdict lines.
    const bool on_output = report == u"-"_s || report.endsWith(u'1') || report == u"/dev/stdout"_s;
    if (lands != u"out"_s)
        QCOMPARE(result.out, on_output ? QByteArray() : text);
    // Except in the standard-error row, nothing appears on standard error.
    if (lands != u"err"_s)
        QCOMPARE(result.err, QByteArray());
}

// `--junit -` on every platform: standard output carries the report alone.
void CliTest::junit_report_to_standard_output() {
    // Status 1 comes from differs.log. The report has two cases and one failure, and standard
    // error stays empty.
    const auto result = run_process(check_program(), {u"--junit"_s, u"-"_s, path("golden.log"),
                                                      path("same.log"), path("differs.log")});
    QCOMPARE(result.exit_code, 1);
    QVERIFY2(result.out.startsWith("<?xml ") && result.out.trimmed().endsWith("</testsuite>"),
             result.out.constData());
    QVERIFY(result.out.contains("tests=\"2\" failures=\"1\""));
    QCOMPARE(result.err, QByteArray());
}

// A run that stops at its golden log leaves no report of an earlier run to be read as its own:
// the report holds one error that says what stopped it.
void CliTest::junit_report_when_the_golden_log_cannot_be_read() {
    const QString report = path("stopped.xml");
    const QString golden = path("none.log");
    // Runs once with text output and once with --json; in the JSON run the reason is read from the
    // document's top-level error field instead of from standard error.
    for (const QStringList& how : {QStringList{}, QStringList{u"--json"_s}}) {
        // An earlier report with a case named old.log is in place before each run, so any leftover
        // content would be seen.
        write_bytes(report, "<testsuite name=\"brivalo-check\" tests=\"1\"><testcase "
                            "name=\"old.log\"/></testsuite>\n");
        const auto result = run_process(
            check_program(), how + QStringList{u"--junit"_s, report, golden, path("same.log")});
        QCOMPARE(result.exit_code, 2);
        const QString why = u"Cannot read %1: "_s.arg(QDir::toNativeSeparators(golden));
        const QString said =
            how.isEmpty()
                ? output_text(result.err)
                : QString::fromStdString(
                      nlohmann::json::parse(result.out.toStdString())["error"].get<std::string>());
        QVERIFY2(said.contains(why), qPrintable(said));
        const QByteArray xml = read_bytes(report);
        // The rewritten report has a single error case for the golden log, named by the path as
        // given, and its message starts with the same reason the run printed.
        QVERIFY2(xml.contains("tests=\"1\" failures=\"0\" errors=\"1\""), xml.constData());
        QVERIFY2(xml.contains("<testcase name=\"" + golden.toUtf8() + '"'), xml.constData());
        QVERIFY2(xml.contains("<error message=\"" + why.toUtf8()), xml.constData());
        // Nothing of the earlier report is left.
        QVERIFY(!xml.contains("old.log"));
    }
}

// A report whose write fails part-way names itself at the end, keeps the old report whole and
// leaves the text output whole.
void CliTest::junit_report_that_fails_part_way() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString report = path("part-way.xml");
    write_bytes(report, "<testsuite name=\"old\"/>\n");
    QStringList targets;
    // 300 targets make a report larger than the limit set below, while the verdict lines go to a
    // pipe, which the file-size limit does not cover.
    for (int i = 0; i < 300; ++i)
        targets.append(path("differs.log"));
    // The quoted "$@" passes the report, the golden log and every target as separate arguments.
    // The shell sets the limit and exec hands it on to the program.
    const auto result = run_process(
        u"/bin/bash"_s, QStringList{u"-c"_s, u"ulimit -f 8; exec \"$0\" --junit \"$@\""_s,
                                    check_program(), report, path("golden.log")} +
                            targets);
    QCOMPARE(result.exit_code, 2);
    // A single error line names the report and gives the reason.
    QCOMPARE(result.err,
             "brivalo-check: Cannot write the report " + report.toUtf8() + ": File too large\n");
    // All 300 verdict lines are printed, and the last one is complete.
    QCOMPARE(result.out.count('\n'), 300);
    QVERIFY(result.out.endsWith("False\t" + path("differs.log").toUtf8() + '\n'));
    QCOMPARE(read_bytes(report), QByteArray("<testsuite name=\"old\"/>\n"));
    // The old report is kept and no temporary file is left beside it.
    QCOMPARE(QDir(_dir.path()).entryList({u"part-way.xml*"_s}, QDir::Files | QDir::Hidden),
             QStringList{u"part-way.xml"_s});
}

void CliTest::junit_report_as_a_user_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only report") << u"read-only report"_s << u"Permission denied"_s;
    QTest::newRow("read-only folder") << u"read-only folder"_s << u"Permission denied"_s;
    QTest::newRow("a link into a read-only folder")
        << u"link, read-only"_s << u"Permission denied"_s;
    // The expected reason for this row is completed in the test with the link's path and its
    // target.
    QTest::newRow("a link into a missing folder")
        << u"link, missing"_s << u"The link %1 points nowhere: %2 does not exist"_s;
    QTest::newRow("a folder that cannot be listed") << u"unlisted"_s << QString();
}

// What only a user without root's rights meets: the report checked before anything is decided
// as its write will meet it, and a folder of --each that cannot be listed named in its error.
void CliTest::junit_report_as_a_user() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // limited_child returns the folder to use; when the path is empty, the row ends at once
    // without checks.
    const QString dir = brivalo::test::limited_child({.unprivileged = true});
    if (dir.isEmpty())
        return;
    const QString golden = dir + u"/golden.log"_s;
    write_bytes(golden, "{@BLOCK|A|\n");
    QDir().mkpath(dir + u"/locked"_s);
    QString report = dir + u"/report.xml"_s;
    if (kind == u"unlisted"_s) {
        QDir().mkpath(dir + u"/logs"_s);
        write_bytes(dir + u"/logs/a.log"_s, "{@BLOCK|A|\n");
        // With only write permission, the folder can be neither listed nor searched.
        QVERIFY(QFile::setPermissions(dir + u"/logs"_s, QFileDevice::WriteOwner));
        const auto result =
            run_process(check_program(), {u"--json"_s, u"--each"_s, golden, dir + u"/logs"_s});
        // Permissions are restored before any comparison, since a failed QCOMPARE returns at once
        // and would leave the folder unlistable.
        QFile::setPermissions(dir + u"/logs"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        QCOMPARE(result.exit_code, 2);
        VERIFY_JSON_REPORT(result.out);
        const auto document = nlohmann::json::parse(result.out.toStdString());
        // The error names the folder as it was given and the system's reason, on two lines.
        QCOMPARE(QString::fromStdString(document["results"][0]["error"].get<std::string>()),
                 u"Failed to list target folder:\n%1/logs: Permission denied"_s.arg(dir));
        return;
    }
    if (kind == u"read-only report"_s) {
        // A report that exists and is read-only, in a writable folder. The write must fail with
        // Permission denied even though the folder would allow replacing the file.
        write_bytes(report, "old");
        QVERIFY(QFile::setPermissions(report, QFileDevice::ReadOwner));
    } else if (kind == u"read-only folder"_s) {
        // A new report in the locked folder, which is made read-only below.
        report = dir + u"/locked/report.xml"_s;
    } else if (kind == u"link, read-only"_s) {
        // The report path is a link in the writable folder to a file in the locked one, so the
        // check must follow the link to where the write would go.
        QFile::link(dir + u"/locked/report.xml"_s, report);
    } else {
        QFile::link(dir + u"/missing/report.xml"_s, report);
        why = why.arg(report, dir + u"/missing/report.xml"_s);
    }
    // The locked folder is made read-only and searchable for every row, after the links and files
    // are set up.
    QVERIFY(
        QFile::setPermissions(dir + u"/locked"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The golden log is compared with itself twice, which alone would give status 0, so status 2
    // and an empty standard output show that the refusal came first.
    const auto result = run_process(check_program(), {u"--junit"_s, report, golden, golden});
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(output_text(result.err),
             u"brivalo-check: Cannot write the report %1: %2\n"_s.arg(report, why));
}

void CliTest::junit_report_names_of_every_length_data() {
    QTest::addColumn<int>("length"); // of the report's name, in bytes
    // The lengths sit at and near 255 bytes, the usual longest file name on Linux file systems,
    // the longest one included.
    for (const int length : {1, 240, 241, 248, 254, 255})
        QTest::addRow("%d bytes", length) << length;
    // A negative length selects the row whose name is made of multi-byte characters.
    QTest::addRow("255 bytes of 2-byte characters") << -255;
}

// Every name the file system takes works as a report, the longest included: its temporary's
// name is cut short where the report's own would not leave room for it.
void CliTest::junit_report_names_of_every_length() {
    QFETCH(int, length);
    QString name;
    if (length > 0)
        name = QString(length - 4, u'r') + u".xml"_s;
    else // 127 times U+00E4 and "x": 255 bytes of UTF-8, 128 UTF-16 units (Windows drops a last
         // ".")
        name = QString(127, QChar(0xE4)) + u'x';
    QDir().mkpath(path("long"));
    const QString report = path("long/") + name;
    for (int run = 0; run < 2; ++run) { // a new report, then one replaced
        const auto result = run_process(
            check_program(), {u"--junit"_s, report, path("golden.log"), path("same.log")});
        // Empty standard error and status 0: same.log equals the golden log, so the report has one
        // passing case.
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.exit_code, 0);
        QVERIFY(read_bytes(report).contains("<testsuite name=\"brivalo-check\" tests=\"1\""));
    }
    // After a new report and then a replaced one, the folder holds only the report, so no
    // temporary file is left.
    QCOMPARE(QDir(path("long")).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QFile::remove(report);
}

// Every row runs in a folder holding g\xfe.log with block A, g\xff.log with block B and t.log with
// block A. So g\xfe.log against t.log is True, and any mix-up with g\xff.log would show as False.
void CliTest::arguments_taken_as_their_bytes_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("report"); // the file the report must be in, if any
    // g\xfe.log equals t.log, g\xff.log does not; all decode to "g\ufffd.log", and each is shown
    // as the shell quotes its bytes.
    QTest::newRow("the report's name before the golden log's")
        << QList<QByteArray>{"--junit", "r\xff.xml", "g\xfe.log", "t.log"} << QByteArray("True\n")
        << QByteArray("r\xff.xml");
    // The report's name decodes like the golden log's but is another file, g\xff.log. It is not an
    // input here, so the report overwrites it instead of being refused.
    QTest::newRow("a report named like an unrelated log")
        << QList<QByteArray>{"--junit", "g\xff.log", "g\xfe.log", "t.log"} << QByteArray("True\n")
        << QByteArray("g\xff.log");
    // Three targets: g\xff.log differs, g\xfe.log is the golden log itself and t.log is equal. The
    // two names that decode alike are printed with their bytes as octal escapes, so they stay
    // apart.
    QTest::newRow("the golden log and a target, alike")
        << QList<QByteArray>{"g\xfe.log", "g\xff.log", "g\xfe.log", "t.log"}
        << QByteArray("False\t$'g\\377.log'\nTrue\t$'g\\376.log'\nTrue\tt.log\n") << QByteArray();
    QTest::newRow("the report's name as an option's value")
        << QList<QByteArray>{"--junit=r\xfe.xml", "--explain", "g\xff.log", "g\xfe.log"}
        << QByteArray("False\n$'g\\377.log':1: Block only in the golden log: B\n"
                      "$'g\\376.log':1: Block only in the target log: A\n")
        << QByteArray("r\xfe.xml");
}

// Every argument, the report's name included, stands for the bytes it was given: none is taken
// for another that decodes alike.
void CliTest::arguments_taken_as_their_bytes() {
    BRIVALO_LINUX_ONLY("names that are not UTF-8 are Linux's");
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, report);
    brivalo::test::TemporaryDir dir;
    // The folder's path as bytes with a trailing slash; raw names are appended to it.
    const QByteArray native = QFile::encodeName(dir.path()) + '/';
    // fopen on the byte path creates a file whose name holds exactly those bytes; QFile only wraps
    // the handle and closes it when it goes out of scope.
    const auto write = [&](const QByteArray& name, const QByteArray& bytes) {
        QFile file;
        QVERIFY(file.open(std::fopen((native + name).constData(), "w"), QIODevice::WriteOnly,
                          QFileDevice::AutoCloseHandle));
        file.write(bytes);
    };
    write("g\xfe.log", "{@BLOCK|A|\n");
    write("g\xff.log", "{@BLOCK|B|\n");
    write("t.log", "{@BLOCK|A|\n");
    // Runs inside the folder, so the relative names in the row resolve there.
    const auto result = run_with_bytes(dir.path(), args);
    QCOMPARE(result.err, QByteArray());
    QTEST(result.out, "out");
    // Reads a file by its raw name; a missing file or one that cannot be opened yields "(none)",
    // which no comparison below accepts as content.
    const auto read = [&](const QByteArray& name) {
        QFile file;
        std::FILE* handle = std::fopen((native + name).constData(), "r");
        if (!handle || !file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray("(none)");
        return file.readAll();
    };
    // The inputs keep their content, so no argument was written to in error.
    QCOMPARE(read("g\xfe.log"), QByteArray("{@BLOCK|A|\n"));
    QCOMPARE(read("t.log"), QByteArray("{@BLOCK|A|\n"));
    if (!report.isEmpty())
        QVERIFY2(read(report).contains("<testsuite name=\"brivalo-check\""),
                 read(report).constData());
    // g\xff.log is checked as unchanged in every row except the one where it is the report.
    if (report != "g\xff.log")
        QCOMPARE(read("g\xff.log"), QByteArray("{@BLOCK|B|\n"));
    std::error_code ignored;
    // Three inputs plus one report file, except where there is no report or where the report
    // replaced g\xff.log, so no temporary or extra file is left. The error code absorbs any
    // failure to open the folder, which would then count zero entries.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(native.toStdString(), ignored),
                           std::filesystem::directory_iterator()),
             3 + (report.isEmpty() || report == "g\xff.log" ? 0 : 1));
}

// With --junit, standard output is what the same call prints without it.
void CliTest::junit_leaves_the_text_as_it_is() {
    // Each argument set runs twice, once plain and once with --junit plain.xml. Status and both
    // streams must be equal byte for byte, including the --json document, which is also checked
    // against the schema.
    for (const QStringList& args :
         {QStringList{path("golden.log"), path("differs.log")},
          QStringList{path("golden.log"), path("same.log"), path("differs.log")},
          QStringList{u"--explain"_s, path("golden.log"), path("differs.log")},
          QStringList{u"--json"_s, path("golden.log"), path("differs.log")}}) {
        const auto plain = run_process(check_program(), args);
        const auto with =
            run_process(check_program(), QStringList{u"--junit"_s, path("plain.xml")} + args);
        QCOMPARE(with.exit_code, plain.exit_code);
        QCOMPARE(with.out, plain.out);
        if (args.first() == u"--json"_s)
            VERIFY_JSON_REPORT(with.out);
        QCOMPARE(with.err, plain.err);
    }
}

// No name can forge a result line or act on a terminal: names, limits and paths with control
// characters are shown escaped, one line each; JSON keeps them exact.
void CliTest::names_cannot_forge_the_text() {
    BRIVALO_LINUX_ONLY("Windows names take no control characters");
    const QString dir = path("forged");
    // A log name holding a newline, a tab and "True", which could otherwise print as a verdict
    // line of its own, and U+2028.
    const QString forged = u"x\nTrue\tok\u2028.log"_s;
    // The target repeats the golden block name, which holds terminal escape sequences, with
    // different limit bytes, so the limit line must quote both the block name and both limits.
    write_bytes(dir + u"/logs/"_s + forged, "{@BLOCK|A\x1b[2A\x1b[2K|\n{@LIM1|\xc2\x9b}}\n");
    write_bytes(dir + u"/golden.log"_s,
                "{@BLOCK|A\x1b[2A\x1b[2K|\n{@LIM1|\\\x01}}\n{@BLOCK|G\x7f|\n");
    const QString golden = dir + u"/golden.log"_s;
    const auto each =
        run_process(check_program(), {u"--explain"_s, u"--each"_s, golden, dir + u"/logs"_s});
    QCOMPARE(each.exit_code, 1);
    // The expected shown form of the forged name: the newline as \n, the tab as \t and the bytes
    // of U+2028 in octal, all inside $'...' on one line.
    const QString log = u"$'"_s + dir + u"/logs/x\\nTrue\\tok\\342\\200\\250.log'"_s;
    // The golden path has nothing to quote and is shown as it is. The golden limit's backslash is
    // doubled and its control byte is shown in octal.
    QCOMPARE(
        QString::fromUtf8(each.out),
        u"False\t%1\n%2:3: Block only in the golden log: $'G\\177'\n"
        u"%1:2: Limit differs for block $'A\\E[2A\\E[2K': "
        u"golden $'{@LIM1|\\\\\\001}}' (%2:2), target $'{@LIM1|\\302\\233}}'\n"_s.arg(log, golden));
    const auto json =
        run_process(check_program(), {u"--json"_s, u"--each"_s, golden, dir + u"/logs"_s});
    VERIFY_JSON_REPORT(json.out);
    const auto document = nlohmann::json::parse(json.out.toStdString());
    // JSON gives the name exactly, newline and tab included, escaped only by JSON's own rules.
    QCOMPARE(QString::fromStdString(document["results"][0]["log"].get<std::string>()),
             dir + u"/logs/"_s + forged);
    // Errors name their files in the same form, on standard error as in the listing.
    QFile::link(u"/proc/self/mem"_s, dir + u"/logs/\x1b[2K.log"_s);
    // The link's name starts with the ESC byte, 0x1B, which sorts before 'x', 0x78, so in byte
    // order its Error line comes first in the listing.
    const auto errors = run_process(check_program(), {u"--each"_s, golden, dir + u"/logs"_s});
    QVERIFY2(errors.out.startsWith("Error\t$'" + dir.toUtf8() + "/logs/\\E[2K.log'\n"),
             errors.out.constData());
    // Standard error names the file in the same quoted form as the Error line.
    QCOMPARE(errors.err, "brivalo-check: Cannot read $'" + dir.toUtf8() +
                             "/logs/\\E[2K.log': Input/output error\n");
}

// Names that read alike, or one that reads as another's quoted form, are shown apart in the
// text, in the differences and in JUnit; JSON adds the shown form to names that are not UTF-8.
void CliTest::no_two_names_shown_alike() {
    BRIVALO_LINUX_ONLY("names with control characters and bytes that are not UTF-8 are Linux's");
    brivalo::test::TemporaryDir dir;
    // Raw byte names need a byte path, while QDir can still make the folder from its text path.
    const QByteArray logs = QFile::encodeName(dir.path()) + "/logs/";
    QDir().mkpath(dir.path() + u"/logs"_s);
    // Seven names that are easy to confuse: an ESC byte against the four characters \x1b and
    // another three-byte sequence, two invalid bytes against a valid three-byte sequence, and a
    // name spelt like an already quoted name.
    const QList<QByteArray> names{"x\x1b.log",  "x\\x1b.log", "x\xe2\x90\x9b.log",
                                  "a\xff.log",  "a\xfe.log",  "a\xef\xbf\xbd.log",
                                  "$'x\\E.log'"};
    for (const QByteArray& name : names) {
        QFile file;
        QVERIFY(file.open(std::fopen((logs + name).constData(), "w"), QIODevice::WriteOnly,
                          QFileDevice::AutoCloseHandle));
        // The a-names hold A and the x-names hold B. The golden log holds A and two more blocks,
        // so every log differs, prints a False line and reports at least one block that is only in
        // the golden log.
        file.write(name.startsWith('a') ? "{@BLOCK|A|\n" : "{@BLOCK|B|\n");
    }
    const QString golden = dir.path() + u"/golden.log"_s;
    // The golden block named x plus ESC and the one spelt x\x1b as four characters must also come
    // out apart in the difference lines.
    write_bytes(golden, "{@BLOCK|A|\n{@BLOCK|x\x1b|\n{@BLOCK|x\\x1b|\n");
    const QString report = dir.path() + u"/report.xml"_s;
    const QStringList args{u"--each"_s, golden, dir.path() + u"/logs"_s};
    const auto text =
        run_process(check_program(), QStringList{u"--explain"_s, u"--junit"_s, report} + args);
    QCOMPARE(text.exit_code, 1);
    QSet<QString> shown;
    QStringList differences;
    // Collects the shown form from each False line and the block name at the end of each
    // golden-only difference.
    for (const QString& line : QString::fromUtf8(text.out).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"False\t"_s))
            shown.insert(line.mid(6));
        else if (line.contains(u"Block only in the golden log: "_s))
            differences.append(line.section(u": "_s, -1));
    }
    // Seven distinct shown forms for seven files, so no two names are printed alike.
    QCOMPARE(shown.size(), names.size());
    QVERIFY2(shown.contains(u"$'"_s + dir.path() + u"/logs/x\\E.log'"_s), text.out.constData());
    // The name with the literal backslash sequence is plain text and is shown without quoting.
    QVERIFY(shown.contains(dir.path() + u"/logs/x\\x1b.log"_s));
    QVERIFY(shown.contains(u"$'"_s + dir.path() + u"/logs/a\\377.log'"_s));
    // Only a whole name that begins as a quoted form is quoted: this path begins otherwise.
    QVERIFY(shown.contains(dir.path() + u"/logs/$'x\\E.log'"_s));
    // The name that is valid UTF-8 for U+FFFD is shown plain, while a\xff.log, which decodes to
    // the same text, is quoted with its byte in octal.
    QVERIFY(shown.contains(dir.path() + u"/logs/a\ufffd.log"_s));
    QVERIFY(differences.contains(u"$'x\\E'"_s) && differences.contains(u"x\\x1b"_s));

    const QByteArray xml = read_bytes(report);
    QSet<QString> cases;
    const QRegularExpression case_name(u"<testcase name=\"([^\"]*)\""_s);
    for (auto it = case_name.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        cases.insert(it.next().captured(1));
    // The JUnit case names stay distinct as well.
    QCOMPARE(cases.size(), names.size());

    const auto json = run_process(check_program(), QStringList{u"--json"_s} + args);
    VERIFY_JSON_REPORT(json.out);
    const auto document = nlohmann::json::parse(json.out.toStdString());
    QSet<std::string> seen;
    QStringList quoted;
    for (const auto& result : document["results"]) {
        const std::string log = result["log"].get<std::string>();
        // log_shown appears only for names that are not valid UTF-8; the ESC name is valid UTF-8
        // and has none. Pairing log with log_shown makes each result unique, although a\xfe.log
        // and a\xff.log decode to the same log text.
        const bool utf8 = !result.contains("log_shown");
        if (!utf8)
            quoted.append(QString::fromStdString(result["log_shown"].get<std::string>()));
        seen.insert(log + '|' + (utf8 ? "" : result["log_shown"].get<std::string>()));
    }
    QCOMPARE(seen.size(), size_t(names.size()));
    // Exactly the two invalid names carry log_shown, in byte order, 0xFE before 0xFF.
    QCOMPARE(quoted, (QStringList{u"$'%1/logs/a\\376.log'"_s.arg(dir.path()),
                                  u"$'%1/logs/a\\377.log'"_s.arg(dir.path())}));
}

// A file of --each that cannot be read is named by itself in every report, so several in one
// folder stay apart.
void CliTest::each_names_the_file_it_could_not_read() {
    BRIVALO_LINUX_ONLY("/proc/self/mem stands for an unreadable file");
    const QString dir = path("unreadable");
    QDir().mkpath(dir + u"/m"_s);
    // Two unreadable files in one folder, both links to the reading process's own memory.
    QFile::link(u"/proc/self/mem"_s, dir + u"/m/a.log"_s);
    QFile::link(u"/proc/self/mem"_s, dir + u"/m/b.log"_s);
    const QString golden = path("golden.log");
    const QString report = dir + u"/r.xml"_s;
    const auto text =
        run_process(check_program(), {u"--junit"_s, report, u"--each"_s, golden, dir + u"/m"_s});
    // Each fails under its own name on both streams, and the Error lines and messages come in name
    // order.
    QCOMPARE(text.exit_code, 2);
    QCOMPARE(output_text(text.out), u"Error\t%1/m/a.log\nError\t%1/m/b.log\n"_s.arg(dir));
    QCOMPARE(output_text(text.err),
             u"brivalo-check: Cannot read %1/m/a.log: Input/output error\n"
             u"brivalo-check: Cannot read %1/m/b.log: Input/output error\n"_s.arg(dir));
    const QByteArray xml = read_bytes(report);
    QVERIFY2(xml.contains("<testcase name=\"" + dir.toUtf8() + "/m/a.log\""), xml.constData());
    QVERIFY2(xml.contains("<testcase name=\"" + dir.toUtf8() + "/m/b.log\""), xml.constData());
    const auto json =
        run_process(check_program(), {u"--json"_s, u"--each"_s, golden, dir + u"/m"_s});
    VERIFY_JSON_REPORT(json.out);
    const auto results = nlohmann::json::parse(json.out.toStdString())["results"];
    // In JSON the target stays the folder as given, and log names the file that failed.
    QCOMPARE(QString::fromStdString(results[0]["target"].get<std::string>()), dir + u"/m"_s);
    QCOMPARE(QString::fromStdString(results[0]["log"].get<std::string>()), dir + u"/m/a.log"_s);
    QCOMPARE(QString::fromStdString(results[1]["log"].get<std::string>()), dir + u"/m/b.log"_s);
}

// A reader that goes away early takes nothing from the report, which is still written whole;
// standard output closed from the start is reported as such.
void CliTest::report_written_when_the_reader_goes_away() {
    BRIVALO_LINUX_ONLY("runs a POSIX shell");
    const QString dir = path("reader");
    // 400 logs, each with A's limit ending in 3, C instead of B, and 200 blank lines, so all 400
    // are False.
    for (int i = 0; i < 400; ++i)
        write_bytes(dir + u"/logs/%1.log"_s.arg(i, 3, 10, QChar(u'0')),
                    "{@BLOCK|A|\n{@LIM1|1|3}}\n" + QByteArray(200, '\n') + "{@BLOCK|C|\n");
    const QString report = dir + u"/r.xml"_s;
    // head -1 exits after the first line, and later writes to the pipe get SIGPIPE. PIPESTATUS[0]
    // is the program's status: 141 is 128 plus 13, the number of SIGPIPE, so the program ended by
    // that signal and left nothing on standard error.
    const auto early = run_process(
        u"/bin/bash"_s, {u"-c"_s,
                         u"\"$0\" --explain --junit \"$1\" --each \"$2\" \"$3\" | head -1; "
                         u"echo \"status ${PIPESTATUS[0]}\""_s,
                         check_program(), report, path("golden.log"), dir + u"/logs"_s});
    QCOMPARE(early.out, "False\t" + dir.toUtf8() + "/logs/000.log\nstatus 141\n");
    QCOMPARE(early.err, QByteArray());
    // The report still counts all 400 cases as failures and ends with its closing tag.
    QVERIFY(read_bytes(report).contains("tests=\"400\" failures=\"400\""));
    QVERIFY(read_bytes(report).endsWith("</testsuite>\n"));

    QFile::remove(report);
    // >&- closes standard output before the program starts. The program reports this with status 2
    // and still writes a report with one passing case.
    const auto closed =
        run_process(u"/bin/sh"_s, {u"-c"_s, u"\"$0\" --junit \"$1\" \"$2\" \"$2\" >&-"_s,
                                   check_program(), report, path("golden.log")});
    QCOMPARE(closed.exit_code, 2);
    QCOMPARE(closed.err,
             QByteArray("brivalo-check: Cannot write the output: standard output is closed\n"));
    QVERIFY(read_bytes(report).contains("tests=\"1\" failures=\"0\""));
}

// Vim's quickfix list, with its default errorformat, takes every difference line of --explain
// as an entry at its position, and no verdict line.
void CliTest::explain_lines_in_an_editors_error_list() {
    BRIVALO_LINUX_ONLY("runs Debian's vim");
    // vim is looked up on PATH, and the test is skipped when it is not found.
    const QString vim = QStandardPaths::findExecutable(u"vim"_s);
    if (vim.isEmpty())
        QSKIP("vim is not installed (scripts/setup.sh installs it)");
    const QString dir = path("editor");
    write_bytes(dir + u"/gold en&.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n\n{@BLOCK|B|\n");
    write_bytes(dir + u"/t.log"_s, "{@BLOCK|A|\r\n\r\n{@LIM1|1|3}}\r\n{@BLOCK|C|\r\n");
    // Two targets: t.log differs and the golden log itself is True; standard output goes to
    // list.txt.
    const auto explained = run_process(
        u"/bin/sh"_s,
        {u"-c"_s, u"cd \"$0\" && \"$1\" --explain 'gold en&.log' t.log 'gold en&.log' > list.txt"_s,
         dir, check_program()});
    QCOMPARE(explained.exit_code, 1);
    // -N and -u NONE start vim with its defaults, -es runs it silently in Ex mode, and -i NONE
    // skips the viminfo file. cgetfile loads the list without jumping to the first entry, and each
    // entry is written to list.json as validity, file, line and text.
    const auto quickfix = run_process(
        vim, {u"-N"_s, u"-es"_s, u"-u"_s, u"NONE"_s, u"-i"_s, u"NONE"_s, u"-c"_s, u"cd "_s + dir,
              u"-c"_s, u"cgetfile list.txt"_s, u"-c"_s,
              u"call writefile([json_encode(map(getqflist(), {_, e -> [e.valid, bufname(e.bufnr), "
              u"e.lnum, e.text]}))], 'list.json')"_s,
              u"-c"_s, u"qa!"_s});
    QCOMPARE(quickfix.exit_code, 0);
    const auto entries = nlohmann::json::parse(read_bytes(dir + u"/list.json"_s).toStdString());
    const auto entry = [&](size_t i) { return QString::fromStdString(entries[i].dump()); };
    // Five entries: the two verdict lines, which are not valid, and the three differences, each at
    // its file and line; the text keeps the space after the colon.
    QCOMPARE(entries.size(), size_t(5));
    QCOMPARE(entry(0), u"[0,\"\",0,\"False\\tt.log\"]"_s);
    QCOMPARE(entry(1), u"[1,\"gold en&.log\",4,\" Block only in the golden log: B\"]"_s);
    QCOMPARE(entry(2), u"[1,\"t.log\",4,\" Block only in the target log: C\"]"_s);
    QCOMPARE(entry(3), u"[1,\"t.log\",3,\" Limit differs for block A: golden {@LIM1|1|2}} "
                       u"(gold en&.log:2), target {@LIM1|1|3}}\"]"_s);
    QCOMPARE(entry(4), u"[0,\"\",0,\"True\\tgold en&.log\"]"_s);

    // What the README says no error list reads: a name holding ":<digits>: " makes the verdict
    // line an entry of another file and line.
    write_bytes(dir + u"/t:7: x.log"_s, "{@BLOCK|A|\n");
    run_process(u"/bin/sh"_s,
                {u"-c"_s,
                 u"cd \"$0\" && \"$1\" 'gold en&.log' 'gold en&.log' 't:7: x.log' > list.txt"_s,
                 dir, check_program()});
    QCOMPARE(read_bytes(dir + u"/list.txt"_s),
             QByteArray("True\tgold en&.log\nFalse\tt:7: x.log\n"));
    run_process(vim, {u"-N"_s, u"-es"_s, u"-u"_s, u"NONE"_s, u"-i"_s, u"NONE"_s, u"-c"_s,
                      u"cd "_s + dir, u"-c"_s, u"cgetfile list.txt"_s, u"-c"_s,
                      u"call writefile([json_encode(map(getqflist(), {_, e -> [e.valid, "
                      u"bufname(e.bufnr), e.lnum]}))], 'list.json')"_s,
                      u"-c"_s, u"qa!"_s});
    QCOMPARE(read_bytes(dir + u"/list.json"_s).trimmed(),
             QByteArray("[[0,\"\",0],[1,\"False\\tt\",7]]"));
}

void CliTest::json_reports_follow_their_schema_data() {
    QTest::addColumn<QStringList>("args");
    const QString golden = path("golden.log");
    QTest::newRow("true") << QStringList{golden, path("same.log")};
    QTest::newRow("every kind of difference") << QStringList{golden, path("differs.log")};
    // A missing file, an empty folder and a folder target in one run give error results beside a
    // normal one.
    QTest::newRow("errors") << QStringList{golden, path("none.log"), path("empty"), path("folder")};
    QTest::newRow("each") << QStringList{u"--each"_s, golden, path("folder"), path("same.log")};
    // A missing golden log gives a document with a top-level error.
    QTest::newRow("golden unreadable") << QStringList{path("none.log"), golden};
}

// Every form of the JSON report follows docs/brivalo-check.schema.json.
void CliTest::json_reports_follow_their_schema() {
    QFETCH(QStringList, args);
    const auto result = run_process(check_program(), QStringList{u"--json"_s} + args);
    // An empty output is caught here with a plain failure before the schema check sees it.
    QVERIFY(!result.out.isEmpty());
    VERIFY_JSON_REPORT(result.out);
}

// The schema takes a verdict only with what it promises: true exactly when the differences are
// empty.
void CliTest::json_schema_ties_the_verdict_to_the_differences() {
    BRIVALO_LINUX_ONLY("runs Debian's python3-jsonschema");
    const auto result = run_process(
        check_program(), {u"--json"_s, path("golden.log"), path("same.log"), path("differs.log")});
    VERIFY_JSON_REPORT(result.out);
    // results[0] is same.log, true with no differences; results[1] is differs.log, false with
    // three differences.
    auto document = nlohmann::json::parse(result.out.toStdString());
    auto& results = document["results"];
    QVERIFY(results[0]["verdict"].get<bool>() && !results[1]["verdict"].get<bool>());
    // Each pass flips one verdict in a copy of the document and keeps its differences; the schema
    // must then report a problem.
    for (const size_t flipped : {0, 1}) {
        auto changed = document;
        changed["results"][flipped]["verdict"] = !results[flipped]["verdict"].get<bool>();
        QVERIFY(!schema_problems(QByteArray::fromStdString(changed.dump())).isEmpty());
    }
}

// Each row pairs a worker count with the window, which is the most jobs that may be taken ahead of
// delivery.
void CliTest::run_in_order_under_random_delays_data() {
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<size_t>("window");
    QTest::newRow("1 worker") << 1u << size_t(1);
    QTest::newRow("3 workers, window 5") << 3u << size_t(5);
    QTest::newRow("8 workers, window 32") << 8u << size_t(32);
}

// Results come out in the order of the jobs however long each takes, and no more of them are
// taken than the window holds while the delivery lags behind.
void CliTest::run_in_order_under_random_delays() {
    QFETCH(unsigned, workers);
    QFETCH(size_t, window);
    constexpr int JOBS = 1500;
    int handed_out = 0; // under the pool's lock, as `next` runs
    // Atomic so that next can read it while deliver increments it.
    std::atomic<int> delivered = 0;
    // The largest gap between jobs handed out and jobs delivered, sampled at every call of next.
    int most_ahead = 0;
    std::vector<int> order;
    brivalo::run_in_order<int, int>(
        [&]() -> std::optional<int> {
            most_ahead = std::max(most_ahead, handed_out - delivered.load());
            if (handed_out == JOBS)
                return std::nullopt;
            // The jobs are the numbers 0 to 1499, in order.
            return handed_out++;
        },
        [](const int& job) {
            // A random delay of up to 300 microseconds makes later jobs finish before earlier
            // ones.
            std::this_thread::sleep_for(
                std::chrono::microseconds(QRandomGenerator::global()->bounded(300)));
            // Multiplying by 3 makes the result differ from the job, and dividing in deliver
            // recovers the job, so order records the jobs in the order they were delivered.
            return job * 3;
        },
        [&](int& result) {
            // Results divisible by 7, that is every seventh job, pause delivery for 400
            // microseconds, so the workers run ahead and reach the window.
            if (result % 7 == 0) // a slow reader now and then
                std::this_thread::sleep_for(std::chrono::microseconds(400));
            order.push_back(result / 3);
            ++delivered;
        },
        workers, window);
    QCOMPARE(order.size(), size_t(JOBS));
    for (int i = 0; i < JOBS; ++i)
        QCOMPARE(order[size_t(i)], i);
    // The window, and the one result that is being delivered.
    QVERIFY2(most_ahead <= int(window) + 1, qPrintable(QString::number(most_ahead)));
    // Example: with window 32 the gap must reach at least 31; a single worker is exempt from this
    // check.
    QVERIFY2(most_ahead >= int(window) - 1 || workers == 1, // the bound was met, not just kept
             qPrintable(QString::number(most_ahead)));
}

void CliTest::run_in_order_stops_at_an_exception_data() {
    QTest::addColumn<bool>("from_work"); // thrown by the work on a job, or by its delivery
    QTest::newRow("delivery") << false;
    QTest::newRow("work") << true;
}

// An exception from the delivery, or from the work on a job in that job's turn, stops the jobs
// not yet started, lets the running ones end and reaches the caller; nothing is delivered
// after it.
void CliTest::run_in_order_stops_at_an_exception() {
    QFETCH(bool, from_work);
    // A plain struct thrown by value, so the catch below takes only this type and can read where
    // it was thrown.
    struct Stop {
        int at;
    };
    std::atomic<int> started = 0;
    int handed_out = 0;
    int delivered = 0;
    constexpr size_t WINDOW = 8;
    try {
        brivalo::run_in_order<int, int>(
            [&]() -> std::optional<int> {
                // Far more jobs than the test lets run, so only the exception can end the run.
                if (handed_out == 100'000)
                    return std::nullopt;
                return handed_out++;
            },
            [&](const int& job) {
                ++started;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                // Job 20 throws from its work. Since results are delivered in order, the exception
                // comes out in job 20's turn, after results 0 to 19 have been delivered.
                if (from_work && job == 20)
                    throw Stop{job};
                return job;
            },
            [&](int& result) {
                ++delivered;
                // In the delivery case, result 20 is delivered and counted, then throws.
                if (result == 20)
                    throw Stop{result};
            },
            4, WINDOW);
        QFAIL("the exception did not reach the caller");
    } catch (const Stop& stop) {
        QCOMPARE(stop.at, 20);
    }
    // Example: a throwing delivery fails on its 21st call, so delivered is 21; work throwing on
    // job 20 leaves 0 to 19 delivered, which is 20 calls.
    QCOMPARE(delivered, from_work ? 20 : 21);
    // At most the 21 jobs up to the throw plus one window of jobs taken ahead were started, 29 in
    // all.
    QVERIFY2(started <= 21 + int(WINDOW), qPrintable(QString::number(started)));
    // Every job handed out was started, so none was taken and then dropped.
    QCOMPARE(started.load(), handed_out);
}

void CliTest::not_enough_memory_data() {
    QTest::addColumn<QStringList>("args"); // "huge" stands for a log too large for the limit
    QTest::newRow("target log") << QStringList{path("golden.log"), u"huge"_s};
    QTest::newRow("golden log") << QStringList{u"huge"_s, path("golden.log")};
    // --dump reads the huge log as well.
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
    // A sparse file of 1 GiB, 1073741824 bytes, that takes little disk space.
    brivalo::test::write_sparse_file(huge, qint64(1) << 30); // held whole: no line ends
    args.replaceInStrings(QRegularExpression(u"^huge$"_s), huge);
    // ulimit -v counts in kilobytes: 200000 KiB, about 195 MiB, leaves too little address space to
    // hold a 1 GiB line. exec keeps the limit on the program, and "$@" passes its arguments.
    const auto result = run_process(
        u"/bin/sh"_s,
        QStringList{u"-c"_s, u"ulimit -v 200000; exec \"$0\" \"$@\""_s, check_program()} + args);
    // Status 2 and one line that names the huge file as the one that could not be read for lack of
    // memory.
    QCOMPARE(result.exit_code, 2);
    QCOMPARE(output_text(result.err), u"brivalo-check: Not enough memory to read %1\n"_s.arg(huge));
}

// Creates a QCoreApplication, with no GUI, and runs every slot of CliTest.
QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
