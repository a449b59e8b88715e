// The names brivalo-check is given and shows: arguments taken as their bytes, names in UTF-8
// on a pipe or in Latin-1, never forging a line nor shown alike, in every report, and read by an
// editor's error list.

#include "support/check_program.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

using namespace Qt::StringLiterals;
using namespace brivalo::test;

namespace {
// brivalo-check with arguments given as bytes, in `dir` (Linux: Qt's arguments are text).
brivalo::test::ProcessResult run_with_bytes(const QString& dir, const QList<QByteArray>& args) {
    QStringList hex{
        u"-c"_s,
        u"import os, sys; os.chdir(sys.argv[1]); "
        u"os.execv(sys.argv[2], [sys.argv[2]] + [bytes.fromhex(a) for a in sys.argv[3:]])"_s,
        dir, check_program()};
    for (const QByteArray& arg : args)
        hex.append(QString::fromLatin1(arg.toHex()));
    return run_process(u"/usr/bin/python3"_s, hex);
}
} // namespace

class CliNamesTest : public brivalo::test::CheckLogs {
    Q_OBJECT

private slots:
    void names_reach_a_pipe_as_utf8();
    void log_named_in_latin1_on_the_command_line();
    void arguments_taken_as_their_bytes_data();
    void arguments_taken_as_their_bytes();
    void names_cannot_forge_the_text();
    void no_two_names_shown_alike();
    void each_names_the_file_it_could_not_read();
    void explain_lines_in_an_editors_error_list();
};

// Output that goes to a pipe or a file is UTF-8, whatever the console's code page would be:
// Cyrillic, CJK and a character beyond U+FFFF, in a name printed and in a path reported.
void CliNamesTest::names_reach_a_pipe_as_utf8() {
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
void CliNamesTest::log_named_in_latin1_on_the_command_line() {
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

void CliNamesTest::arguments_taken_as_their_bytes_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("report"); // the file the report must be in, if any
    // g\xfe.log equals t.log, g\xff.log does not; all decode to "g\ufffd.log", and each is shown
    // as the shell quotes its bytes.
    QTest::newRow("the report's name before the golden log's")
        << QList<QByteArray>{"--junit", "r\xff.xml", "g\xfe.log", "t.log"} << QByteArray("True\n")
        << QByteArray("r\xff.xml");
    QTest::newRow("a report named like an unrelated log")
        << QList<QByteArray>{"--junit", "g\xff.log", "g\xfe.log", "t.log"} << QByteArray("True\n")
        << QByteArray("g\xff.log");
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
void CliNamesTest::arguments_taken_as_their_bytes() {
    BRIVALO_LINUX_ONLY("names that are not UTF-8 are Linux's");
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, report);
    brivalo::test::TemporaryDir dir;
    const QByteArray native = QFile::encodeName(dir.path()) + '/';
    write_native(native + "g\xfe.log", "{@BLOCK|A|\n");
    write_native(native + "g\xff.log", "{@BLOCK|B|\n");
    write_native(native + "t.log", "{@BLOCK|A|\n");
    const auto result = run_with_bytes(dir.path(), args);
    QCOMPARE(result.err, QByteArray());
    QTEST(result.out, "out");
    const auto read = [&](const QByteArray& name) {
        QFile file;
        std::FILE* handle = std::fopen((native + name).constData(), "r");
        if (!handle || !file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray("(none)");
        return file.readAll();
    };
    QCOMPARE(read("g\xfe.log"), QByteArray("{@BLOCK|A|\n"));
    QCOMPARE(read("t.log"), QByteArray("{@BLOCK|A|\n"));
    if (!report.isEmpty())
        QVERIFY2(read(report).contains("<testsuite name=\"brivalo-check\""),
                 read(report).constData());
    if (report != "g\xff.log")
        QCOMPARE(read("g\xff.log"), QByteArray("{@BLOCK|B|\n"));
    std::error_code ignored;
    QCOMPARE(std::distance(std::filesystem::directory_iterator(native.toStdString(), ignored),
                           std::filesystem::directory_iterator()),
             3 + (report.isEmpty() || report == "g\xff.log" ? 0 : 1));
}

// No name can forge a result line or act on a terminal: names, limits and paths with control
// characters are shown escaped, one line each; JSON keeps them exact.
void CliNamesTest::names_cannot_forge_the_text() {
    BRIVALO_LINUX_ONLY("Windows names take no control characters");
    const QString dir = path("forged");
    const QString forged = u"x\nTrue\tok\u2028.log"_s;
    write_bytes(dir + u"/logs/"_s + forged, "{@BLOCK|A\x1b[2A\x1b[2K|\n{@LIM1|\xc2\x9b}}\n");
    write_bytes(dir + u"/golden.log"_s,
                "{@BLOCK|A\x1b[2A\x1b[2K|\n{@LIM1|\\\x01}}\n{@BLOCK|G\x7f|\n");
    const QString golden = dir + u"/golden.log"_s;
    const auto each =
        run_process(check_program(), {u"--explain"_s, u"--each"_s, golden, dir + u"/logs"_s});
    QCOMPARE(each.exit_code, 1);
    const QString log = u"$'"_s + dir + u"/logs/x\\nTrue\\tok\\342\\200\\250.log'"_s;
    QCOMPARE(
        QString::fromUtf8(each.out),
        u"False\t%1\n%2:3: Block only in the golden log: $'G\\177'\n"
        u"%1:2: Limit differs for block $'A\\E[2A\\E[2K': "
        u"golden $'{@LIM1|\\\\\\001}}' (%2:2), target $'{@LIM1|\\302\\233}}'\n"_s.arg(log, golden));
    const auto json =
        run_process(check_program(), {u"--json"_s, u"--each"_s, golden, dir + u"/logs"_s});
    VERIFY_JSON_REPORT(json.out);
    const auto document = nlohmann::json::parse(json.out.toStdString());
    QCOMPARE(QString::fromStdString(document["results"][0]["log"].get<std::string>()),
             dir + u"/logs/"_s + forged);
    // Errors name their files in the same form, on standard error as in the listing.
    QFile::link(u"/proc/self/mem"_s, dir + u"/logs/\x1b[2K.log"_s);
    const auto errors = run_process(check_program(), {u"--each"_s, golden, dir + u"/logs"_s});
    QVERIFY2(errors.out.startsWith("Error\t$'" + dir.toUtf8() + "/logs/\\E[2K.log'\n"),
             errors.out.constData());
    QCOMPARE(errors.err, "brivalo-check: Cannot read $'" + dir.toUtf8() +
                             "/logs/\\E[2K.log': Input/output error\n");
}

// Names that read alike, or one that reads as another's quoted form, are shown apart in the
// text, in the differences and in JUnit; JSON adds the shown form to names that are not UTF-8.
void CliNamesTest::no_two_names_shown_alike() {
    BRIVALO_LINUX_ONLY("names with control characters and bytes that are not UTF-8 are Linux's");
    brivalo::test::TemporaryDir dir;
    const QByteArray logs = QFile::encodeName(dir.path()) + "/logs/";
    QDir().mkpath(dir.path() + u"/logs"_s);
    const QList<QByteArray> names{"x\x1b.log",  "x\\x1b.log", "x\xe2\x90\x9b.log",
                                  "a\xff.log",  "a\xfe.log",  "a\xef\xbf\xbd.log",
                                  "$'x\\E.log'"};
    for (const QByteArray& name : names)
        write_native(logs + name, name.startsWith('a') ? "{@BLOCK|A|\n" : "{@BLOCK|B|\n");
    const QString golden = dir.path() + u"/golden.log"_s;
    write_bytes(golden, "{@BLOCK|A|\n{@BLOCK|x\x1b|\n{@BLOCK|x\\x1b|\n");
    const QString report = dir.path() + u"/report.xml"_s;
    const QStringList args{u"--each"_s, golden, dir.path() + u"/logs"_s};
    const auto text =
        run_process(check_program(), QStringList{u"--explain"_s, u"--junit"_s, report} + args);
    QCOMPARE(text.exit_code, 1);
    QSet<QString> shown;
    QStringList differences;
    for (const QString& line : QString::fromUtf8(text.out).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"False\t"_s))
            shown.insert(line.mid(6));
        else if (line.contains(u"Block only in the golden log: "_s))
            differences.append(line.section(u": "_s, -1));
    }
    QCOMPARE(shown.size(), names.size());
    QVERIFY2(shown.contains(u"$'"_s + dir.path() + u"/logs/x\\E.log'"_s), text.out.constData());
    QVERIFY(shown.contains(dir.path() + u"/logs/x\\x1b.log"_s));
    QVERIFY(shown.contains(u"$'"_s + dir.path() + u"/logs/a\\377.log'"_s));
    // Only a whole name that begins as a quoted form is quoted: this path begins otherwise.
    QVERIFY(shown.contains(dir.path() + u"/logs/$'x\\E.log'"_s));
    QVERIFY(shown.contains(dir.path() + u"/logs/a\ufffd.log"_s));
    QVERIFY(differences.contains(u"$'x\\E'"_s) && differences.contains(u"x\\x1b"_s));

    const QByteArray xml = read_bytes(report);
    QSet<QString> cases;
    const QRegularExpression case_name(u"<testcase name=\"([^\"]*)\""_s);
    for (auto it = case_name.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        cases.insert(it.next().captured(1));
    QCOMPARE(cases.size(), names.size());

    const auto json = run_process(check_program(), QStringList{u"--json"_s} + args);
    VERIFY_JSON_REPORT(json.out);
    const auto document = nlohmann::json::parse(json.out.toStdString());
    QSet<std::string> seen;
    QStringList quoted;
    for (const auto& result : document["results"]) {
        const std::string log = result["log"].get<std::string>();
        const bool utf8 = !result.contains("log_shown");
        if (!utf8)
            quoted.append(QString::fromStdString(result["log_shown"].get<std::string>()));
        seen.insert(log + '|' + (utf8 ? "" : result["log_shown"].get<std::string>()));
    }
    QCOMPARE(seen.size(), size_t(names.size()));
    QCOMPARE(quoted, (QStringList{u"$'%1/logs/a\\376.log'"_s.arg(dir.path()),
                                  u"$'%1/logs/a\\377.log'"_s.arg(dir.path())}));
}

// A file of --each that cannot be read is named by itself in every report, so several in one
// folder stay apart.
void CliNamesTest::each_names_the_file_it_could_not_read() {
    BRIVALO_LINUX_ONLY("/proc/self/mem stands for an unreadable file");
    const QString dir = path("unreadable");
    QDir().mkpath(dir + u"/m"_s);
    QFile::link(u"/proc/self/mem"_s, dir + u"/m/a.log"_s);
    QFile::link(u"/proc/self/mem"_s, dir + u"/m/b.log"_s);
    const QString golden = path("golden.log");
    const QString report = dir + u"/r.xml"_s;
    const auto text =
        run_process(check_program(), {u"--junit"_s, report, u"--each"_s, golden, dir + u"/m"_s});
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
    QCOMPARE(QString::fromStdString(results[0]["target"].get<std::string>()), dir + u"/m"_s);
    QCOMPARE(QString::fromStdString(results[0]["log"].get<std::string>()), dir + u"/m/a.log"_s);
    QCOMPARE(QString::fromStdString(results[1]["log"].get<std::string>()), dir + u"/m/b.log"_s);
}

// Vim's quickfix list, with its default errorformat, takes every difference line of --explain
// as an entry at its position, and no verdict line.
void CliNamesTest::explain_lines_in_an_editors_error_list() {
    BRIVALO_LINUX_ONLY("runs Debian's vim");
    const QString vim = QStandardPaths::findExecutable(u"vim"_s);
    if (vim.isEmpty())
        QSKIP("vim is not installed (scripts/setup.sh installs it)");
    const QString dir = path("editor");
    write_bytes(dir + u"/gold en&.log"_s, "{@BLOCK|A|\n{@LIM1|1|2}}\n\n{@BLOCK|B|\n");
    write_bytes(dir + u"/t.log"_s, "{@BLOCK|A|\r\n\r\n{@LIM1|1|3}}\r\n{@BLOCK|C|\r\n");
    const auto explained = run_process(
        u"/bin/sh"_s,
        {u"-c"_s, u"cd \"$0\" && \"$1\" --explain 'gold en&.log' t.log 'gold en&.log' > list.txt"_s,
         dir, check_program()});
    QCOMPARE(explained.exit_code, 1);
    const auto quickfix = run_process(
        vim, {u"-N"_s, u"-es"_s, u"-u"_s, u"NONE"_s, u"-i"_s, u"NONE"_s, u"-c"_s, u"cd "_s + dir,
              u"-c"_s, u"cgetfile list.txt"_s, u"-c"_s,
              u"call writefile([json_encode(map(getqflist(), {_, e -> [e.valid, bufname(e.bufnr), "
              u"e.lnum, e.text]}))], 'list.json')"_s,
              u"-c"_s, u"qa!"_s});
    QCOMPARE(quickfix.exit_code, 0);
    const auto entries = nlohmann::json::parse(read_bytes(dir + u"/list.json"_s).toStdString());
    const auto entry = [&](size_t i) { return QString::fromStdString(entries[i].dump()); };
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

QTEST_GUILESS_MAIN(CliNamesTest)
#include "names_test.moc"
