// The runner's source as Brivalo renders it: every value in its place and exact, however
// hostile, and the template's character lists and calls into Windows, read by Python's own parser.

#include "core/log_data.h"
#include "core/utf8.h"
#include "runner/runner_source.h"
#include "support/python_runner.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class RunnerSourceTest : public QObject {
    Q_OBJECT

private slots:
    void rendered_source_has_no_placeholders();
    void empty_reference_data();
    void empty_reference();
    void hostile_values_data();
    void hostile_values();
    void runner_character_lists_are_the_cores();
    void runner_calls_windows_by_its_wide_functions();
};

// Renders a log with a block A carrying one limit record and a block B with none, then checks the
// exact Python lines the template's placeholders became.
void RunnerSourceTest::rendered_source_has_no_placeholders() {
    const LogData golden = extract_data_from_text(u"{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|"_s);
    const QString source = render_runner_source(golden.blocks, golden.limits, u"/tmp/x"_s);
    for (const QString& placeholder :
         {u"__GOLD_BLOCKS__"_s, u"__GOLD_LIMITS__"_s, u"__TARGET_FOLDER__"_s})
        QVERIFY(!source.contains(placeholder));
    QVERIFY(source.contains(u"EMBEDDED_GOLD_BLOCKS = [\"A\", \"B\"]\n"_s));
    // B has no limit line, so its entry is rendered as Python's None rather than an empty string.
    QVERIFY(source.contains(u"EMBEDDED_GOLD_LIMITS = {\"A\": \"{@LIM1|a}}\", \"B\": None}\n"_s));
    QVERIFY(
        source.contains(u"TARGET_FOLDER = \"/tmp/x\"\nRESULT_FILENAME = \"Quenmark.file\"\n"_s));
}

// Qt Test runs empty_reference once per row added here, fetching "target" and comparing against
// "result" by column name.
void RunnerSourceTest::empty_reference_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("result");
    // With no gold blocks, a target that also has none matches and yields True, while one block
    // record in the target makes it differ.
    QTest::newRow("target without blocks")
        << QByteArray("noise\n{@LIM1|a}}\n") << QByteArray("True");
    QTest::newRow("target with a block") << QByteArray("{@BLOCK|A|\n") << QByteArray("False");
}

void RunnerSourceTest::empty_reference() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QByteArray, target);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"target/log.txt"_s), target);
    // Empty lists give the runner nothing to compare, so the outcome depends only on what the
    // target log holds.
    const QString source = render_runner_source({}, {}, dir.filePath(u"target"_s));
    QVERIFY(source.contains(u"EMBEDDED_GOLD_BLOCKS = []\nEMBEDDED_GOLD_LIMITS = {}\n"_s));
    // QTEST compares the runner's output with the row's "result" column.
    QTEST(run_runner(source, dir.path()), "result");
}

// Each row mixes block, limit and folder values that break naive quoting: unescaped, \x41 would
// become A, and the quotes would close the Python literal early.
void RunnerSourceTest::hostile_values_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("limit"); // the body of the limit record
    QTest::addColumn<QString>("folder");
    QTest::newRow("quotes and backslashes")
        << u"a\"b'c\\d"_s << u"\"\"\"\\x41\\"_s << u"target \"q\" 'x' \\"_s;
    QTest::newRow("tab, nul, delete")
        << u"a\tb"_s + QChar(0) + u"c\x7f"_s << u"x\ty\x01"_s << u"t"_s;
    QTest::newRow("beyond the basic plane")
        << u"\U0001F600\u00e9"_s << u"\U00010348 \u2603"_s << u"\U0001F4C1 folder"_s;
    // Values equal to the placeholder names check that a value substituted first is not replaced
    // again by a later placeholder.
    QTest::newRow("placeholder spelling")
        << u"__GOLD_LIMITS__"_s << u"__GOLD_BLOCKS__"_s << u"__TARGET_FOLDER__"_s;
    // If any of these closed the string literal, the script would exit with 3 or 4 or print x, and
    // the True/False checks would fail.
    QTest::newRow("code shaped") << u"\"]; import os; os._exit(3) #"_s
                                 << u"\")); raise SystemExit(4) #"_s << u"\"); print('x'"_s;
}

// Every hostile value reaches the runner unchanged: it compiles, sees the exact values, and
// writes True against a log made from them and False when one character differs.
void RunnerSourceTest::hostile_values() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QString, block);
    QFETCH(QString, limit);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    // The folder value becomes a directory name under the temporary directory, so it must also
    // survive as a real path.
    const QString target = dir.filePath(folder);
    QVERIFY(QDir().mkpath(target));
    write_bytes(QDir(target).filePath(u"log.txt"_s), log_text(block, limit).toUtf8());

    // Golden data is extracted from the same text written to log.txt, so the runner must report a
    // match.
    const LogData golden = extract_data_from_text(log_text(block, limit));
    QCOMPARE(golden.blocks.size(), 1);
    QCOMPARE(golden.blocks[0], block);
    const QString source = render_runner_source(golden.blocks, golden.limits, target);
    QCOMPARE(run_runner(source, dir.path()), QByteArray("True"));

    // The probe reads the rendered script that run_runner left in the temporary directory.
    const QString script = dir.filePath(u"Quenmark.py"_s);
    // runpy executes the script under the name "probe" and returns its globals. The three values
    // are dumped as JSON so their code points come back through a separate channel.
    const auto seen = run_process(
        u"python3"_s, {u"-c"_s,
                       u"import json, runpy, sys\n"
                       u"g = runpy.run_path(sys.argv[1], run_name='probe')\n"
                       u"print(json.dumps([g['EMBEDDED_GOLD_BLOCKS'], g['EMBEDDED_GOLD_LIMITS'],"
                       u" g['TARGET_FOLDER']]))"_s,
                       script});
    QCOMPARE(seen.exit_code, 0);
    const auto json = nlohmann::json::parse(seen.out.toStdString());
    QCOMPARE(QString::fromStdString(json[0][0].get<std::string>()), block);
    // The limit is stored as the whole record, wrapped as {@LIM1|body}}, keyed by the block.
    QCOMPARE(QString::fromStdString(json[1][block.toStdString()].get<std::string>()),
             u"{@LIM1|"_s + limit + u"}}"_s);
    QCOMPARE(QString::fromStdString(json[2].get<std::string>()), target);

    // Appending one character to the limit body must turn the result to False, so the runner
    // compares values rather than accepting any log.
    write_bytes(QDir(target).filePath(u"log.txt"_s), log_text(block, limit + u'.').toUtf8());
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False"));
}

// The runner splits and trims lines, and reads digits, by the characters the core lists once
// (utf8.h): the template's LINE_ENDS, SPACES and DIGIT_ZEROS, read by Python's own parser, are
// exactly those.
void RunnerSourceTest::runner_character_lists_are_the_cores() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    // Collects every top-level assignment, evaluates the three literals without running the
    // template, and prints each one's code points sorted and space-separated.
    const QString read_sets = uR"(import ast, sys
values = {}
for node in ast.parse(sys.stdin.read()).body:
    for target in getattr(node, "targets", []):
        if isinstance(target, ast.Name):
            values[target.id] = node.value
for name in ("LINE_ENDS", "SPACES", "DIGIT_ZEROS"):
    print(" ".join(str(ord(c)) for c in sorted(ast.literal_eval(values[name]))))
)"_s;
    const auto read = run_process(u"python3"_s, {u"-c"_s, read_sets}, runner_template().toUtf8());
    QCOMPARE(read.err, QByteArray());
    // Formats a C++ character set the same way as the Python side, as its sorted code points
    // joined by spaces.
    const auto listed = [](const auto& set) {
        QList<char32_t> sorted(std::begin(set), std::end(set));
        std::sort(sorted.begin(), sorted.end());
        QStringList numbers;
        for (const char32_t c : sorted)
            numbers.append(QString::number(uint(c)));
        return numbers.join(u' ');
    };
    // The trailing empty string is there because each print ends its line with a newline.
    QCOMPARE(QString::fromUtf8(read.out).split(u'\n'),
             (QStringList{listed(LINE_BOUNDARIES), listed(LINE_SPACES), listed(DECIMAL_DIGIT_ZEROS),
                          QString()}));
}

// No Windows Python runs here, so what the runner asks of Windows is read: it calls Windows
// itself only through the wide functions of kernel32, each with its argument and result types
// declared and its error kept (use_last_error), never through _winapi, whose CreateFile took
// the ANSI CreateFileA before CPython 3.11.8 and 3.12.2.
void RunnerSourceTest::runner_calls_windows_by_its_wide_functions() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    // Pairs in "declared" come only from assignments to an attribute of a bare name. So
    // CreateFileW.argtypes counts only when CreateFileW is bound as a plain name matching the
    // kernel32 attribute.
    const QString read_calls = uR"(import ast, sys
tree = ast.parse(sys.stdin.read())
nodes = list(ast.walk(tree))
imported = sorted(alias.name for node in nodes if isinstance(node, (ast.Import, ast.ImportFrom))
                  for alias in node.names if alias.name.startswith("_win"))
used = {node.attr for node in nodes if isinstance(node, ast.Attribute)
        and isinstance(node.value, ast.Name) and node.value.id == "kernel32"}
declared = {(target.value.id, target.attr) for node in nodes if isinstance(node, ast.Assign)
            for target in node.targets if isinstance(target, ast.Attribute)
            and isinstance(target.value, ast.Name)}
narrow = sorted({node.attr for node in nodes if isinstance(node, ast.Attribute)
                 and node.attr in ("LPCSTR", "LPSTR", "c_char_p")})
libraries = [node for node in nodes if isinstance(node, ast.Call)
             and isinstance(node.func, ast.Attribute) and node.func.attr == "WinDLL"]
last_error = all(any(k.arg == "use_last_error" and k.value.value is True for k in call.keywords)
                 for call in libraries)
print("imports", imported, "narrow", narrow, "libraries", len(libraries), last_error)
for name in sorted(used):
    print(name, (name, "argtypes") in declared, (name, "restype") in declared)
)"_s;
    const auto read = run_process(u"python3"_s, {u"-c"_s, read_calls}, runner_template().toUtf8());
    QCOMPARE(read.err, QByteArray());
    // The expected output is no _win imports, no narrow string types, exactly one WinDLL call with
    // use_last_error=True, and only CloseHandle and CreateFileW used, each with argtypes and
    // restype.
    QCOMPARE(QString::fromUtf8(read.out).split(u'\n'),
             (QStringList{u"imports [] narrow [] libraries 1 True"_s, u"CloseHandle True True"_s,
                          u"CreateFileW True True"_s, QString()}));
}

// Builds a main() around a QCoreApplication. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(RunnerSourceTest)
#include "source_test.moc"
