// The runner program (rendered and run by the real python3), the build-environment probes with
// fake tools on PATH, and the runner build with the fake packager.

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_data.h"
#include "core/log_file.h"
#include "core/utf8.h"
#include "core/verdict.h"
#include "runner/build_env.h"
#include "runner/runner_build.h"
#include "runner/runner_source.h"
#include "support/fake_packager.h"
#include "support/limited_child.h"
#include "support/test_support.h"
#include "support/write_race.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using brivalo::test::fake_packager;
using brivalo::test::file_error_of;
using brivalo::test::PackagerCall;
using brivalo::test::read_bytes;
using brivalo::test::recorded_call;
using brivalo::test::run_process;
using brivalo::test::write_bytes;

namespace {

// The Pythons a runner may be packaged with that this machine has: python3 on PATH, Debian's,
// and every CPython 3.8 or later that pyenv holds. Their Unicode tables differ (3.10: Unicode
// 13, 3.11: 14, 3.12: 15.0, 3.13: 15.1), and the runner must decide alike with each.
QStringList pythons() {
    static const QStringList found = [] {
        QStringList candidates{QStandardPaths::findExecutable(u"python3"_s), u"/usr/bin/python3"_s};
        if (const QString pyenv = QStandardPaths::findExecutable(u"pyenv"_s); !pyenv.isEmpty()) {
            const QDir versions(QString::fromUtf8(run_process(pyenv, {u"root"_s}).out.trimmed()) +
                                u"/versions"_s);
            for (const QString& version : versions.entryList({u"3.*"_s}, QDir::Dirs))
                if (QVersionNumber::fromString(version) >= QVersionNumber(3, 8))
                    candidates.append(versions.filePath(version + u"/bin/python3"_s));
        }
        QStringList pythons;
        QStringList seen;
        for (const QString& python : candidates) { // pyenv's python3 on PATH is a script
            const QString real =
                QFileInfo(QString::fromUtf8(
                              run_process(python, {u"-c"_s, u"import sys; print(sys.executable)"_s})
                                  .out.trimmed()))
                    .canonicalFilePath();
            if (!real.isEmpty() && !seen.contains(real)) {
                seen.append(real);
                pythons.append(python);
            }
        }
        qInfo("The runner runs with %s", qPrintable(pythons.join(u", "_s)));
        return pythons;
    }();
    return found;
}

// Writes the source as Quenmark.py into `dir`, runs it with `python` and returns the result
// file. The runner must end with status 0 and print nothing; otherwise what it did is
// returned instead, so that the caller's comparison fails and shows it.
QByteArray run_runner(const QString& source, const QString& dir,
                      const QString& python = u"python3"_s) {
    const QString script = QDir(dir).filePath(u"Quenmark.py"_s);
    write_bytes(script, source.toUtf8());
    QFile::remove(QDir(dir).filePath(QString::fromLatin1(RESULT_FILENAME)));
    const auto result = run_process(python, {script});
    if (result.exit_code != 0 || !result.out.isEmpty() || !result.err.isEmpty())
        return "exit " + QByteArray::number(result.exit_code) + ": " + result.out + result.err;
    return read_bytes(QDir(dir).filePath(QString::fromLatin1(RESULT_FILENAME)));
}

struct RunnerRun {
    QString source;
    QString dir;
};

// run_runner for many runners in one python3 process, each run as its own program: start-up
// time would otherwise dominate tests that run hundreds of them.
QByteArrayList run_runners(const QList<RunnerRun>& runs, const QString& python = u"python3"_s) {
    QStringList scripts;
    for (const RunnerRun& run : runs) {
        scripts.append(QDir(run.dir).filePath(u"Quenmark.py"_s));
        write_bytes(scripts.last(), run.source.toUtf8());
        QFile::remove(QDir(run.dir).filePath(QString::fromLatin1(RESULT_FILENAME)));
    }
    // Each script runs as the main program, as "python3 SCRIPT" would run it.
    const QString driver = uR"(import runpy, sys
for script in sys.argv[1:]:
    try:
        runpy.run_path(script, run_name="__main__")
    except SystemExit as end:
        if end.code != 0:
            print(script, "ended with", end.code)
)"_s;
    const auto result = run_process(python, QStringList{u"-c"_s, driver} + scripts);
    QByteArrayList results;
    for (const RunnerRun& run : runs) {
        if (result.exit_code != 0 || !result.out.isEmpty() || !result.err.isEmpty())
            results.append("exit " + QByteArray::number(result.exit_code) + ": " + result.out +
                           result.err);
        else
            results.append(
                read_bytes(QDir(run.dir).filePath(QString::fromLatin1(RESULT_FILENAME))));
    }
    return results;
}

// Writes the source as Quenmark.py into `dir` and runs `code` with python3, the path of
// Quenmark.py as sys.argv[1] and `args` after it. `code` loads the runner itself: as a module
// (runpy.run_path(sys.argv[1], run_name="runner")), or as the program after changing what it
// calls (run_as_program()).
test::ProcessResult run_python_on_runner(const QString& source, const QString& dir,
                                         const QString& code, const QStringList& args = {}) {
    const QString script = QDir(dir).filePath(u"Quenmark.py"_s);
    write_bytes(script, source.toUtf8());
    return run_process(u"python3"_s,
                       QStringList{u"-c"_s, u"import os, runpy, sys\n"_s + code, script} + args);
}

// The end of a `code` that runs the runner as "python3 Quenmark.py" would, with its status.
QString run_as_program() {
    return uR"(
try:
    runpy.run_path(sys.argv[1], run_name="__main__")
except SystemExit as end:
    sys.exit(end.code)
)"_s;
}

QStringList folder_entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({u"*.brivalo-*"_s}, QDir::Files | QDir::Hidden | QDir::System);
}

QString log_text(const QString& block, const QString& limit) {
    return u"noise\n{@BLOCK|"_s + block + u"|x\n  {@LIM1|"_s + limit + u"}}\n"_s;
}

#ifdef Q_OS_WIN
constexpr char EXE_SUFFIX[] = ".exe";
#else
constexpr char EXE_SUFFIX[] = "";
#endif

#ifdef Q_OS_WIN
// A batch file in `dir` that records its call, were it ever run.
void batch_tool(const QString& dir, const QString& name) {
    write_bytes(QDir(dir).filePath(name), "@echo off\r\necho %~n0 %*>>\"%~dp0calls\"\r\n");
}
#endif

// A program in `dir` named `name` that records its call and exits with `status`; asked for a
// module ("-m ...") it succeeds only `with_module`. A shell script; on Windows a copy of
// support/fake_tool.cpp, or with a .bat or .cmd name a batch file.
void fake_tool(const QString& dir, const QString& name, int status, bool with_module = false) {
#ifdef Q_OS_WIN
    if (name.endsWith(u".bat"_s) || name.endsWith(u".cmd"_s))
        return batch_tool(dir, name);
    QVERIFY(QFile::copy(QStringLiteral(BRIVALO_BIN_DIR "/brivalo_test_tool.exe"),
                        QDir(dir).filePath(name + u".exe"_s)));
    write_bytes(QDir(dir).filePath(name + u".status"_s),
                QByteArray::number(status) + (with_module ? " 0" : " 1"));
#else
    const QString body =
        u"#!/bin/sh\n"
        u"echo \"$0 $*\" >> \"%1/calls\"\n"
        u"[ \"$1\" = \"-m\" ] && exit %2\n"
        u"exit %3\n"_s.arg(dir, with_module ? u"0"_s : u"1"_s, QString::number(status));
    const QString path = QDir(dir).filePath(name);
    write_bytes(path, body.toUtf8());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup);
#endif
}

// Entries of `folder` that are no log file: link loops (whose type cannot be determined), a
// dangling link, a subfolder, a link to it and a FIFO.
void make_odd_entries(const QString& folder, const QString& suffix) {
    const QDir dir(folder);
    dir.mkpath(u"sub"_s + suffix);
    QFile::link(u"sub"_s + suffix, dir.filePath(u"to-sub"_s + suffix));
    QFile::link(u"missing"_s, dir.filePath(u"dangling"_s + suffix));
#ifndef Q_OS_WIN
    ::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s + suffix)).constData(), 0600);
#endif
    QFile::link(u"loop"_s + suffix, dir.filePath(u"loop"_s + suffix));
    QFile::link(u"loop-b"_s + suffix, dir.filePath(u"loop-a"_s + suffix));
    QFile::link(u"loop-a"_s + suffix, dir.filePath(u"loop-b"_s + suffix));
}

// Creates `folder` with odd entries and one empty regular file, named from `stem`, that the
// operating system lists after a link loop; returns its path, or nothing when no name did.
QString log_file_after_odd_entries(const QString& folder, const QString& stem) {
    make_odd_entries(folder, QString());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = stem + QString::number(attempt);
        write_bytes(QDir(folder).filePath(name), {});
        // One more set after the file, for file systems that list the newest entries first.
        make_odd_entries(folder, QString::number(attempt));
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString first = QFileInfo(it.next()).fileName();
        if (first.startsWith(u"loop"_s))
            return QDir(folder).filePath(name);
        QFile::remove(QDir(folder).filePath(name));
    }
    return {};
}

} // namespace

class RunnerTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void rendered_source_has_no_placeholders();
    void empty_reference_data();
    void empty_reference();
    void hostile_values_data();
    void hostile_values();
    void runner_splits_lines_as_save_data();
    void runner_splits_lines_as_save();
    void runner_skips_entries_it_cannot_examine();
    void runner_reads_a_file_whose_name_is_not_utf8();
    void runner_finds_a_folder_whose_name_is_not_utf8();
    void runner_agrees_with_compare();
    void runner_reads_long_logs();
    void runner_decides_long_lines_as_check_data();
    void runner_decides_long_lines_as_check();
    void runner_writes_false_without_a_target();
    void runner_never_waits_for_a_fifo_data();
    void runner_never_waits_for_a_fifo();
    void runner_killed_at_the_rename_leaves_nothing();
    void runner_never_follows_a_planted_link_data();
    void runner_never_follows_a_planted_link();
    void runner_and_configurator_write_at_once();
    void runner_long_paths_data();
    void runner_long_paths();
    void runner_character_lists_are_the_cores();
    void runner_reads_digits_as_check_data();
    void runner_reads_digits_as_check();
    void runner_passes_over_hidden_system_files_data();
    void runner_passes_over_hidden_system_files();
    void runner_writes_in_any_folder_data();
    void runner_writes_in_any_folder();
    void runner_keeps_the_result_files_permissions_data();
    void runner_keeps_the_result_files_permissions();
    void runner_calls_windows_by_its_wide_functions();
    void diagnosis_data();
    void diagnosis();
    void build_succeeds();
    void build_hands_hostile_folder_names_over_whole();
    void build_icon_only_when_the_file_exists();
    void build_failures_data();
    void build_failures();
    void build_cannot_remove_the_old_runner();
#ifdef Q_OS_WIN
    void build_cannot_replace_a_runner_in_use();
#endif
    void build_output_folder_error_propagates();
    void build_source_on_a_full_disk();
    void build_is_cancelled();
    void cancel_ends_what_the_packager_started();
    void build_with_a_real_packager();
    void real_packager_asked_for_but_missing();

private:
    QByteArray _saved_path = qgetenv("PATH");
    static std::optional<QByteArray> saved(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    const std::pair<const char*, std::optional<QByteArray>> _saved_temp[2] = {
        {"TMP", saved("TMP")}, {"TMPDIR", saved("TMPDIR")}};
};

void RunnerTest::cleanup() {
    qputenv("PATH", _saved_path);
    for (const auto& [name, value] : _saved_temp)
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    for (const char* name :
         {"FAKE_PYI_RECORD", "FAKE_PYI_LINES", "FAKE_PYI_EXIT", "FAKE_PYI_NO_OUTPUT",
          "FAKE_PYI_BAD_BYTES", "FAKE_PYI_SLEEP", "FAKE_PYI_CRASH"})
        qunsetenv(name);
}

void RunnerTest::rendered_source_has_no_placeholders() {
    const LogData golden = extract_data_from_text(u"{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|"_s);
    const QString source = render_runner_source(golden.blocks, golden.limits, u"/tmp/x"_s);
    for (const QString& placeholder :
         {u"__GOLD_BLOCKS__"_s, u"__GOLD_LIMITS__"_s, u"__TARGET_FOLDER__"_s})
        QVERIFY(!source.contains(placeholder));
    QVERIFY(source.contains(u"EMBEDDED_GOLD_BLOCKS = [\"A\", \"B\"]\n"_s));
    QVERIFY(source.contains(u"EMBEDDED_GOLD_LIMITS = {\"A\": \"{@LIM1|a}}\", \"B\": None}\n"_s));
    QVERIFY(
        source.contains(u"TARGET_FOLDER = \"/tmp/x\"\nRESULT_FILENAME = \"Quenmark.file\"\n"_s));
}

void RunnerTest::empty_reference_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("target without blocks")
        << QByteArray("noise\n{@LIM1|a}}\n") << QByteArray("True");
    QTest::newRow("target with a block") << QByteArray("{@BLOCK|A|\n") << QByteArray("False");
}

void RunnerTest::empty_reference() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QByteArray, target);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"target/log.txt"_s), target);
    const QString source = render_runner_source({}, {}, dir.filePath(u"target"_s));
    QVERIFY(source.contains(u"EMBEDDED_GOLD_BLOCKS = []\nEMBEDDED_GOLD_LIMITS = {}\n"_s));
    QTEST(run_runner(source, dir.path()), "result");
}

void RunnerTest::hostile_values_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("limit"); // the body of the limit record
    QTest::addColumn<QString>("folder");
    QTest::newRow("quotes and backslashes")
        << u"a\"b'c\\d"_s << u"\"\"\"\\x41\\"_s << u"target \"q\" 'x' \\"_s;
    QTest::newRow("tab, nul, delete")
        << u"a\tb"_s + QChar(0) + u"c\x7f"_s << u"x\ty\x01"_s << u"t"_s;
    QTest::newRow("beyond the basic plane")
        << u"\U0001F600\u00e9"_s << u"\U00010348 \u2603"_s << u"\U0001F4C1 folder"_s;
    QTest::newRow("placeholder spelling")
        << u"__GOLD_LIMITS__"_s << u"__GOLD_BLOCKS__"_s << u"__TARGET_FOLDER__"_s;
    QTest::newRow("code shaped") << u"\"]; import os; os._exit(3) #"_s
                                 << u"\")); raise SystemExit(4) #"_s << u"\"); print('x'"_s;
}

// Every hostile value reaches the runner unchanged: it compiles, sees the exact values, and
// writes True against a log made from them and False when one character differs.
void RunnerTest::hostile_values() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QString, block);
    QFETCH(QString, limit);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString target = dir.filePath(folder);
    QVERIFY(QDir().mkpath(target));
    write_bytes(QDir(target).filePath(u"log.txt"_s), log_text(block, limit).toUtf8());

    const LogData golden = extract_data_from_text(log_text(block, limit));
    QCOMPARE(golden.blocks.size(), 1);
    QCOMPARE(golden.blocks[0], block);
    const QString source = render_runner_source(golden.blocks, golden.limits, target);
    QCOMPARE(run_runner(source, dir.path()), QByteArray("True"));

    const QString script = dir.filePath(u"Quenmark.py"_s);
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
    QCOMPARE(QString::fromStdString(json[1][block.toStdString()].get<std::string>()),
             u"{@LIM1|"_s + limit + u"}}"_s);
    QCOMPARE(QString::fromStdString(json[2].get<std::string>()), target);

    write_bytes(QDir(target).filePath(u"log.txt"_s), log_text(block, limit + u'.').toUtf8());
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False"));
}

// Every line boundary of the configurator, the same line joined by white space that is only
// trimmed, and look-alikes that are neither: golden and target are one and the same log, so the
// runner must agree with Save's True.
void RunnerTest::runner_splits_lines_as_save_data() {
    QTest::addColumn<QByteArray>("separator");
    const char* const rows[][2] = {{"LF", "\n"},
                                   {"CR", "\r"},
                                   {"CR LF", "\r\n"},
                                   {"VT", "\x0B"},
                                   {"FF", "\x0C"},
                                   {"U+001C", "\x1C"},
                                   {"U+001D", "\x1D"},
                                   {"U+001E", "\x1E"},
                                   {"U+0085", "\xC2\x85"},
                                   {"U+2028", "\xE2\x80\xA8"},
                                   {"U+2029", "\xE2\x80\xA9"},
                                   {"U+001F", "\x1F"},
                                   {"U+00A0", "\xC2\xA0"},
                                   {"U+0084", "\xC2\x84"},
                                   {"U+2027", "\xE2\x80\xA7"},
                                   {"byte 85", "\x85"},
                                   {"bytes E2 80", "\xE2\x80"}};
    for (const auto& [name, separator] : rows)
        QTest::newRow(name) << QByteArray(separator);
}

void RunnerTest::runner_splits_lines_as_save() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QByteArray, separator);
    const QByteArray log = "{@BLOCK|A|\n{@LIM1|1" + separator + "2}}\n{@BLOCK|B" + separator +
                           "|\n{@LIM2|3}}" + separator + "{@BLOCK|C|" + separator + "{@LIM3|4}}\n";
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    write_bytes(QDir(target).filePath(u"log"_s), log);
    const LogData golden = extract_data_from_utf8(log);
    const LogData other = extract_data_from_file(QDir(target).filePath(u"log"_s));
    QVERIFY(compare(golden.blocks, golden.limits, other.blocks, other.limits));
    QCOMPARE(run_runner(render_runner_source(golden.blocks, golden.limits, target), dir.path()),
             QByteArray("True"));
}

// Link loops listed before the one log file: their type cannot be determined, so they are no
// log files, for Save and for the runner alike.
void RunnerTest::runner_skips_entries_it_cannot_examine() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    const QString log = log_file_after_odd_entries(target, u"log"_s);
    QVERIFY(!log.isEmpty());
    write_bytes(log, "{@BLOCK|A|\n{@LIM1|a}}\n");
    QCOMPARE(find_log_file(target), std::optional(to_fs_path(log)));
    const LogData golden = extract_data_from_file(log);
    QCOMPARE(run_runner(render_runner_source(golden.blocks, golden.limits, target), dir.path()),
             QByteArray("True"));
}

// Equipment shares often name files in Latin-1; the runner reads such a file by its name.
void RunnerTest::runner_reads_a_file_whose_name_is_not_utf8() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    test::TemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(target));
    const QByteArray log = "{@BLOCK|A|\n{@LIM1|a}}\n";
    const QByteArray path = QFile::encodeName(target) + "/Messung_\xE4.log";
    std::FILE* file = std::fopen(path.constData(), "wb");
    QVERIFY(file);
    std::fwrite(log.constData(), 1, size_t(log.size()), file);
    std::fclose(file);
    const LogData golden = extract_data_from_utf8(log);
    const auto chosen = find_log_file(target);
    QCOMPARE(chosen, std::optional(std::filesystem::path(path.toStdString())));
    QCOMPARE(extract_data_from_file(*chosen), golden); // Save reads the same file
    QCOMPARE(run_runner(render_runner_source(golden.blocks, golden.limits, target), dir.path()),
             QByteArray("True"));
}

// The runner gets the target folder as the system names it: "Messwerte_\xE4" as "\udce4",
// which Python's file functions turn back into that byte.
void RunnerTest::runner_finds_a_folder_whose_name_is_not_utf8() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QTemporaryDir dir;
    const std::filesystem::path base = to_fs_path(dir.path());
    const std::filesystem::path target = base / std::string("Messwerte_\xE4");
    std::filesystem::create_directory(target);
    const auto remove = qScopeGuard([&target] { std::filesystem::remove_all(target); });
    const QByteArray log = "{@BLOCK|A|\n{@LIM1|a}}\n";
    std::ofstream file(target / "equipment.log", std::ios::binary);
    file.write(log.constData(), log.size());
    file.close();
    QVERIFY(file);
    const LogData golden = extract_data_from_utf8(log);
    const QString source = render_runner_source(golden.blocks, golden.limits, target);
    QVERIFY(source.contains(u"Messwerte_\\udce4\"\n"_s));
    QCOMPARE(run_runner(source, dir.path()), QByteArray("True"));
}

// Random logs from record pieces joined by every line boundary, by white space and by nothing,
// with hostile names and bytes, in a hostile folder whose first entries are link loops: the
// runner's verdict, with every Python at hand, is always that of find_log_file,
// extract_data_from_file and compare.
void RunnerTest::runner_agrees_with_compare() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    static const char* const pieces[] = {"{@BLOCK|A|x",
                                         "{@BLOCK|B|",
                                         "  {@BLOCK|C|y|z",
                                         "{@BLOCK|a\"b'c\\d|",
                                         "{@BLOCK|__GOLD_LIMITS__|",
                                         "{@BLOCK|__TARGET_FOLDER__|q",
                                         "{@BLOCK|\xC3\xA9|",
                                         "{@BLOCK|\xF0\x9F\x98\x80|",
                                         "{@BLOCK|A\x1F|",
                                         "{@BLOCK|A",
                                         "{@BLOCK|",
                                         "|",
                                         "\xEF\xBB\xBF{@BLOCK|D|",
                                         "{@LIM1|1",
                                         "2}}",
                                         "{@LIM1|1|2}}",
                                         "\t{@LIM2|3}} {@LIM3|4}}",
                                         "{@LIM|bad}}",
                                         "{@LIM4|a}b}}",
                                         "{@LIM\xD9\xA3|arabic}}",
                                         "{@LIM7|\"\\'}}",
                                         "{@LIM8|__GOLD_BLOCKS__}}",
                                         "{@LIM",
                                         "measure 12.5 V",
                                         "",
                                         "\xC3\xA9\xFF{@LIM5|\xE2\x82}}",
                                         "x\xC2",
                                         "x\xE2\x80",
                                         "\x85y",
                                         "\xA8\xA9z"};
    // The line boundaries first, then characters that are only trimmed, then look-alikes.
    constexpr int boundaries = 11;
    static const char* const separators[] = {"\n",
                                             "\r",
                                             "\r\n",
                                             "\x0B",
                                             "\x0C",
                                             "\x1C",
                                             "\x1D",
                                             "\x1E",
                                             "\xC2\x85",
                                             "\xE2\x80\xA8",
                                             "\xE2\x80\xA9",
                                             "\t",
                                             " ",
                                             "\x1F",
                                             "\xC2\xA0",
                                             "\xE1\x9A\x80",
                                             "\xE2\x80\x80",
                                             "\xE2\x80\x8A",
                                             "\xE2\x80\xAF",
                                             "\xE2\x81\x9F",
                                             "\xE3\x80\x80",
                                             "\xC2\x84",
                                             "\xE2\x80\x8B",
                                             "\xE2\x80\xA7",
                                             ""};
    QRandomGenerator random(7);
    const auto random_log = [&] {
        QByteArray log;
        for (int i = random.bounded(0, 16); i > 0; --i) {
            log += pieces[random.bounded(int(std::size(pieces)))];
            // Mostly line boundaries, so that most pieces stand on lines of their own.
            const int pick = random.bounded(2 * int(std::size(separators)));
            log += separators[pick < int(std::size(separators)) ? pick : pick % boundaries];
        }
        return log;
    };
    struct Round {
        QByteArray golden_bytes;
        QByteArray target_bytes;
        bool expected = false;
    };
    QList<Round> rounds;
    QList<RunnerRun> runs;
    QTemporaryDir dir;
    for (int round = 0; round < 200; ++round) {
        Round& r = rounds.emplace_back();
        r.golden_bytes = random_log();
        r.target_bytes = random.bounded(3) == 0 ? r.golden_bytes : random_log();
        if (random.bounded(2) == 0)
            r.target_bytes = "noise\r\n" + r.golden_bytes + "more noise\n";
        const QString base = dir.filePath(QString::number(round));
        const QString target = base + u"/target \"q\" 'x' \\ __TARGET_FOLDER__ \u00e9"_s;
        const QString log =
            log_file_after_odd_entries(target, u"log \"1\" \\ __GOLD_BLOCKS__ \u00fc"_s);
        QVERIFY(!log.isEmpty());
        write_bytes(log, r.target_bytes);
        const LogData golden = extract_data_from_utf8(r.golden_bytes);
        const auto chosen = find_log_file(target);
        QCOMPARE(chosen, std::optional(to_fs_path(log)));
        const LogData other = extract_data_from_file(*chosen);
        r.expected = compare(golden.blocks, golden.limits, other.blocks, other.limits);
        runs.append({render_runner_source(golden.blocks, golden.limits, target), base});
    }
    int agreed_true = 0;
    for (const Round& r : rounds)
        agreed_true += r.expected;
    QVERIFY(agreed_true > 10); // the table covers both verdicts
    for (const QString& python : pythons()) {
        const QByteArrayList results = run_runners(runs, python);
        for (qsizetype i = 0; i < rounds.size(); ++i)
            QVERIFY2(results[i] == verdict_text(rounds[i].expected).toUtf8(),
                     (python.toUtf8() + ": " + results[i] + ": " + rounds[i].golden_bytes.toHex() +
                      " vs " + rounds[i].target_bytes.toHex())
                         .constData());
    }
}

// A log of a few MiB made of record lines only, some with characters of two and four UTF-8
// bytes, and a limit line longer than a MiB: however the runner reads it in pieces, every seam
// falls inside a line or at its end, and the verdict is still that of an identical golden log.
void RunnerTest::runner_reads_long_logs() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    static const char* const ends[] = {"\n", "\r\n", "\r", "\xC2\x85", "\xE2\x80\xA8"};
    QByteArray log;
    for (int i = 0; log.size() < 3 << 20; ++i) {
        if (i == 300)
            log += "{@BLOCK|long|\n  {@LIM1|" + QByteArray(1 << 20, 'x') + "}}\n";
        const QByteArray pad(i * 7 % 1000, i % 2 ? 'p' : ' ');
        log += "{@BLOCK|N" + QByteArray::number(i) + "\xC3\xA9" + pad + "|" + ends[i % 5] +
               "{@LIM1|" + QByteArray::number(i) + "\xF0\x9F\x98\x80" + pad + "}}" + ends[i % 3];
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    write_bytes(QDir(target).filePath(u"log"_s), log);
    const LogData golden = extract_data_from_utf8(log);
    QVERIFY(golden.limits.contains(u"long"_s));
    const QString source = render_runner_source(golden.blocks, golden.limits, target);
    QCOMPARE(run_runner(source, dir.path()), QByteArray("True"));
    write_bytes(QDir(target).filePath(u"log"_s), log.replace("xxx}}", "xx}}"));
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False"));
}

// Lines on which a search that starts again at every "{@LIM" takes time quadratic in their
// length, after an open block: the runner (python3) decides each as brivalo-check does, and
// as the rules say.
void RunnerTest::runner_decides_long_lines_as_check_data() {
    QTest::addColumn<QByteArray>("golden");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("verdict");
    constexpr int MiB = 1 << 20;
    const QByteArray open = "{@BLOCK|VDD|x\n";
    const QByteArray no_limit = open + "{@LIM1|a\n";
    const auto line = [](const QByteArray& piece, int bytes, const QByteArray& end = {}) {
        return piece.repeated(bytes / piece.size()) + end + '\n';
    };
    const QByteArray unclosed = line("{@LIM1|a", 4 * MiB);
    QTest::newRow("unclosed records") << no_limit << open + unclosed << true;
    const QByteArray closed_at_the_end = line("{@LIM1|a", 4 * MiB, "}}");
    QTest::newRow("unclosed records, the first one closed at the end")
        << open + closed_at_the_end << open + closed_at_the_end << true;
    QTest::newRow("unclosed records, closed at the end, another limit")
        << open + "{@LIM1|a}}\n"
        << open + closed_at_the_end << false;
    const QByteArray digits = QByteArray(4096, '7');
    QTest::newRow("thousands of digits, then one bar")
        << open + "{@LIM" + digits + "|v}}\n"
        << open + line("{@LIM" + digits, 4 * MiB, "|v}}") << true;
    QTest::newRow("thousands of Arabic-Indic digits, no bar")
        << no_limit << open + line("{@LIM" + QByteArray("\xD9\xA3").repeated(2048), 4 * MiB)
        << true;
    QTest::newRow("a record, then braces without one")
        << open + "{@LIM1|a}}\n"
        << open + line("}x", 4 * MiB, "{@LIM1|a}}") << true;
    QTest::newRow("braces after an empty body")
        << no_limit << open + "{@LIM1|" + line("}x", 4 * MiB) << true;
    QTest::newRow("bars and braces, never }}")
        << no_limit << open + line("{@LIM2|b}|", 4 * MiB) << true;
    QTest::newRow("a block prefix without a bar, then the limit")
        << open + "{@LIM1|a}}\n"
        << open + "{@BLOCK|" + line("x", 4 * MiB) + "{@LIM1|a}}\n"
        << true;
    QTest::newRow("64 MiB of unclosed records")
        << no_limit << open + line("{@LIM1|a", 64 * MiB) << true;
}

void RunnerTest::runner_decides_long_lines_as_check() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QByteArray, golden);
    QFETCH(QByteArray, target);
    QFETCH(bool, verdict);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"golden.log"_s), golden);
    const QString folder = dir.filePath(u"target"_s);
    write_bytes(QDir(folder).filePath(u"log"_s), target);
    const auto check = run_process(QStringLiteral(BRIVALO_BIN_DIR "/brivalo-check"),
                                   {dir.filePath(u"golden.log"_s), folder});
    QCOMPARE(check.out.trimmed(), verdict_text(verdict).toUtf8());
    const LogData reference = extract_data_from_utf8(golden);
    QCOMPARE(
        run_runner(render_runner_source(reference.blocks, reference.limits, folder), dir.path()),
        verdict_text(verdict).toUtf8());
}

void RunnerTest::runner_writes_false_without_a_target() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    write_bytes(QDir(target).filePath(u"log"_s), "");
    const QString source = render_runner_source({}, {}, target);
    QCOMPARE(run_runner(source, dir.path()), QByteArray("True"));
    QFile::remove(QDir(target).filePath(u"log"_s));
    QFile::link(u"/proc/self/mem"_s, QDir(target).filePath(u"mem"_s)); // unreadable, even for root
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False"));
    QFile::remove(QDir(target).filePath(u"mem"_s));
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False")); // empty folder
    QDir(target).removeRecursively();
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False")); // folder gone

    // A result file that cannot be replaced: a quiet end with a non-zero status.
    QFile::remove(dir.filePath(u"Quenmark.file"_s));
    write_bytes(dir.filePath(u"Quenmark.file/busy"_s), "x");
    const auto blocked = run_process(u"python3"_s, {dir.filePath(u"Quenmark.py"_s)});
    QCOMPARE(blocked.exit_code, 1);
    QCOMPARE(blocked.out + blocked.err, QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Quenmark.py"_s});
}

// The target's log turns into a FIFO between the listing and the open (the test changes
// os.open to do that first): the runner does not wait for a writer, and writes False.
void RunnerTest::runner_never_waits_for_a_fifo_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("regular file") << false << QByteArray("True");
    QTest::newRow("FIFO since the listing") << true << QByteArray("False");
}

void RunnerTest::runner_never_waits_for_a_fifo() {
    BRIVALO_LINUX_ONLY("FIFOs are POSIX's");
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    const QString log = dir.filePath(u"target/first.log"_s);
    write_bytes(log, log_text(u"A"_s, u"1|2"_s).toUtf8());
    const LogData golden = extract_data_from_text(log_text(u"A"_s, u"1|2"_s));
    const QString source =
        render_runner_source(golden.blocks, golden.limits, dir.filePath(u"target"_s));
    const QString swap = uR"(
real_open = os.open
def open_after_swap(path, flags, *args, **kwargs):
    if path == sys.argv[2] and sys.argv[3] == "fifo":
        os.remove(path)
        os.mkfifo(path)
    return real_open(path, flags, *args, **kwargs)
os.open = open_after_swap
)"_s;
    write_bytes(dir.filePath(u"Quenmark.py"_s), source.toUtf8());
    QProcess runner;
    runner.start(u"python3"_s, {u"-c"_s, u"import os, runpy, sys\n"_s + swap + run_as_program(),
                                dir.filePath(u"Quenmark.py"_s), log, fifo ? u"fifo"_s : u"file"_s});
    if (!runner.waitForFinished(10'000)) {
        runner.kill();
        runner.waitForFinished(-1);
        QFAIL("the runner waited for the FIFO");
    }
    QCOMPARE(runner.exitCode(), 0);
    QCOMPARE(runner.readAll(), QByteArray());
    QTEST(read_bytes(dir.filePath(u"Quenmark.file"_s)), "result");
    QCOMPARE(QFileInfo(log).isFile(), !fifo);
}

// Runners killed at the moment their temporary exists, written, synced and locked (each
// process kills itself where it would rename it), 200 times: each run removes what the one
// before left, one clean run leaves no temporary, and a configurator's write removes the
// runner's leftovers by the same rule.
void RunnerTest::runner_killed_at_the_rename_leaves_nothing() {
    BRIVALO_LINUX_ONLY("POSIX processes and signals");
    QTemporaryDir dir;
    const QString source = render_runner_source({}, {}, dir.filePath(u"no-target"_s));
    const QString killed_runs = uR"(
import signal
for run in range(int(sys.argv[2])):
    pid = os.fork()
    if pid == 0:
        os.replace = lambda *args: os.kill(os.getpid(), signal.SIGKILL)
        runpy.run_path(sys.argv[1], run_name="__main__")
        os._exit(0)
    _, status = os.waitpid(pid, 0)
    left = [name for name in os.listdir(os.path.dirname(sys.argv[1])) if ".brivalo-" in name]
    if not os.WIFSIGNALED(status) or len(left) != 1:
        print("run", run, "ended with", status, "and left", left)
)"_s;
    const auto killed = run_python_on_runner(source, dir.path(), killed_runs, {u"200"_s});
    QCOMPARE(killed.out + killed.err, QByteArray());
    QCOMPARE(leftovers(dir.path()).size(), 1);
    QCOMPARE(run_runner(source, dir.path()), QByteArray("False"));
    QCOMPARE(folder_entries(dir.path()), (QStringList{u"Quenmark.file"_s, u"Quenmark.py"_s}));

    QCOMPARE(run_python_on_runner(source, dir.path(), killed_runs, {u"1"_s}).out, QByteArray());
    QCOMPARE(leftovers(dir.path()).size(), 1);
    write_result_file(dir.path(), true);
    QCOMPARE(folder_entries(dir.path()), (QStringList{u"Quenmark.file"_s, u"Quenmark.py"_s}));
}

// Links planted in the runner's folder at every name its temporary can take (the test makes
// the names it draws few: os.urandom gives a short cycle), to files outside and to names
// outside that do not exist yet: nothing outside changes, the links stay, and Quenmark.file
// is a regular file. With every name taken the runner gives up quietly; with one free it
// writes there, and replaces a link in place of Quenmark.file itself.
void RunnerTest::runner_never_follows_a_planted_link_data() {
    QTest::addColumn<int>("free_names"); // of the 8 it draws
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("every name taken") << 0 << 1 << QByteArray("old");
    QTest::newRow("one name free") << 1 << 0 << QByteArray("False");
}

void RunnerTest::runner_never_follows_a_planted_link() {
    BRIVALO_LINUX_ONLY("QFile::link makes .lnk shortcuts on Windows, which are plain files");
    QFETCH(int, free_names);
    constexpr int NAMES = 8;
    QTemporaryDir dir;
    const QString runner_dir = dir.filePath(u"runner"_s);
    const QString outside = dir.filePath(u"outside"_s);
    for (int k = 0; k < NAMES; ++k)
        write_bytes(QDir(outside).filePath(u"victim-%1"_s.arg(k)), "victim");
    QVERIFY(QDir().mkpath(runner_dir));
    const QString result = QDir(runner_dir).filePath(u"Quenmark.file"_s);
    if (free_names == 0)
        write_bytes(result, "old");
    else
        QVERIFY(QFile::link(QDir(outside).filePath(u"victim-0"_s), result));
    const QString chars = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
    for (int k = 0; k < NAMES - free_names; ++k) {
        const QString name = u"Quenmark.file.brivalo-"_s + QString(6, chars[k]);
        const QString to =
            QDir(outside).filePath(k % 2 ? u"victim-%1"_s.arg(k) : u"new-%1"_s.arg(k));
        QVERIFY(QFile::link(to, QDir(runner_dir).filePath(name)));
    }
    QStringList entries = folder_entries(runner_dir) << u"Quenmark.py"_s;
    entries.sort();
    const QString few_names = uR"(
import itertools
draws = itertools.cycle(range(int(sys.argv[2])))
os.urandom = lambda n: bytes([next(draws)] * n)
)"_s;
    const auto ran =
        run_python_on_runner(render_runner_source({}, {}, dir.filePath(u"none"_s)), runner_dir,
                             few_names + run_as_program(), {QString::number(NAMES)});
    QTEST(ran.exit_code, "status");
    QCOMPARE(ran.out + ran.err, QByteArray());
    QStringList victims;
    for (int k = 0; k < NAMES; ++k)
        victims.append(u"victim-%1"_s.arg(k));
    victims.sort();
    QCOMPARE(folder_entries(outside), victims);
    for (const QString& victim : victims)
        QCOMPARE(read_bytes(QDir(outside).filePath(victim)), QByteArray("victim"));
    QVERIFY(QFileInfo(result).isFile() && !QFileInfo(result).isSymLink());
    QTEST(read_bytes(result), "result");
    QCOMPARE(folder_entries(runner_dir), entries);
    QCOMPARE(leftovers(runner_dir).size(), NAMES - free_names);
    for (const QString& link : leftovers(runner_dir))
        QVERIFY2(QFileInfo(QDir(runner_dir).filePath(link)).isSymLink(), qPrintable(link));
}

// A runner and a configurator writing the same Quenmark.file 1,000 times each at the same
// moment: both succeed every time, and a reader sees True or False and nothing else.
void RunnerTest::runner_and_configurator_write_at_once() {
    if (const QString dir = test::writer_dir(); !dir.isEmpty())
        test::write_in_child(1000, [&](int i) { write_result_file(dir, i % 2 == 0); });
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QTemporaryDir dir;
    write_result_file(dir.path(), true);
    const QString script = dir.filePath(u"Quenmark.py"_s);
    write_bytes(script, render_runner_source({}, {}, dir.filePath(u"none"_s)).toUtf8());
    const QString runner_writes = uR"(import runpy, sys
runner = runpy.run_path(sys.argv[1], run_name="runner")
print("ready", flush=True)
sys.stdin.readline()
print("failed", sum(runner["main"]() != 0 for _ in range(1000)))
)"_s;
    const auto race = test::race_writers(
        {{u"python3"_s, u"-c"_s, runner_writes, script}, test::this_test_command()}, dir.path(),
        dir.filePath(QString::fromLatin1(RESULT_FILENAME)),
        [](const QByteArray& bytes) { return bytes == "True" || bytes == "False"; });
    QVERIFY2(race.failed_writes == 0, qPrintable(race.writer_reports.join(u'\n')));
    QVERIFY2(race.bad_reads == 0, race.first_bad_read.constData());
    QCOMPARE(folder_entries(dir.path()), (QStringList{u"Quenmark.file"_s, u"Quenmark.py"_s}));
}

// On Windows the runner opens its target folder, its log and its result file in the
// extended-length form, as Save does; the function is pure, so every platform checks it.
void RunnerTest::runner_long_paths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("expected");
    const QString deep = u"C:\\logs\\"_s + u"station\\"_s.repeated(40) + u"line 1"_s;
    QTest::newRow("drive") << u"C:\\logs\\line 1"_s << true << uR"(\\?\C:\logs\line 1)"_s;
    QTest::newRow("umlaut") << uR"(C:\Users\Jürgen\Desktop\Brivalo)"_s << true
                            << uR"(\\?\C:\Users\Jürgen\Desktop\Brivalo)"_s;
    QTest::newRow("CJK, trailing separator") << uR"(D:\测试\)"_s << true << uR"(\\?\D:\测试)"_s;
    QTest::newRow("beyond 260 characters") << deep << true << uR"(\\?\)"_s + deep;
    QTest::newRow("forward slashes") << u"D:/logs/line 1/"_s << true << uR"(\\?\D:\logs\line 1)"_s;
    QTest::newRow("dots") << uR"(C:\logs\old\..\.\new)"_s << true << uR"(\\?\C:\logs\new)"_s;
    QTest::newRow("share") << uR"(\\server\share\logs)"_s << true
                           << uR"(\\?\UNC\server\share\logs)"_s;
    QTest::newRow("share root") << uR"(\\server\share)"_s << true << uR"(\\?\UNC\server\share)"_s;
    QTest::newRow("extended already")
        << uR"(\\?\C:\logs\..\x)"_s << true << uR"(\\?\C:\logs\..\x)"_s;
    QTest::newRow("extended share already")
        << uR"(\\?\UNC\server\share\x)"_s << true << uR"(\\?\UNC\server\share\x)"_s;
    QTest::newRow("device") << uR"(\\.\pipe\logs)"_s << true << uR"(\\.\pipe\logs)"_s;
    QTest::newRow("relative") << uR"(logs\line 1)"_s << true << uR"(logs\line 1)"_s;
    QTest::newRow("relative to a drive") << u"C:logs"_s << true << u"C:logs"_s;
    QTest::newRow("rooted without a drive") << uR"(\logs)"_s << true << uR"(\logs)"_s;
    QTest::newRow("server without a share") << uR"(\\server)"_s << true << uR"(\\server)"_s;
    QTest::newRow("POSIX") << u"/srv/logs/../line 1"_s << false << u"/srv/logs/../line 1"_s;
    QTest::newRow("Windows path elsewhere") << u"C:\\logs"_s << false << u"C:\\logs"_s;
}

void RunnerTest::runner_long_paths() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QString, path);
    QFETCH(bool, windows);
    QTemporaryDir dir;
    const auto converted = run_python_on_runner(
        render_runner_source({}, {}, dir.filePath(u"none"_s)), dir.path(),
        u"runner = runpy.run_path(sys.argv[1], run_name=\"runner\")\n"
        u"print(runner[\"long_path\"](sys.argv[2], sys.argv[3] == \"1\"), end=\"\")\n"_s,
        {path, windows ? u"1"_s : u"0"_s});
    QCOMPARE(converted.err, QByteArray());
    QTEST(QString::fromUtf8(converted.out), "expected");
}

// The runner splits and trims lines, and reads digits, by the characters the core lists once
// (utf8.h): the template's LINE_ENDS, SPACES and DIGIT_ZEROS, read by Python's own parser, are
// exactly those.
void RunnerTest::runner_character_lists_are_the_cores() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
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
    const auto listed = [](const auto& set) {
        QList<char32_t> sorted(std::begin(set), std::end(set));
        std::sort(sorted.begin(), sorted.end());
        QStringList numbers;
        for (const char32_t c : sorted)
            numbers.append(QString::number(uint(c)));
        return numbers.join(u' ');
    };
    QCOMPARE(QString::fromUtf8(read.out).split(u'\n'),
             (QStringList{listed(LINE_BOUNDARIES), listed(LINE_SPACES), listed(DECIMAL_DIGIT_ZEROS),
                          QString()}));
}

// Digits after "{@LIM" on which the Pythons' own tables differ: Tangsa's (Unicode 14, which
// Python 3.10 lacks), Kawi's and Nag Mundari's (Unicode 15, which Python 3.12 and 3.13 have
// and Brivalo does not). With every Python the runner reads them as brivalo-check does.
void RunnerTest::runner_reads_digits_as_check_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("limit"); // a limit record by Brivalo's digits
    QTest::newRow("ASCII") << u"7"_s << true;
    QTest::newRow("Arabic-Indic U+0663") << u"\u0663"_s << true;
    QTest::newRow("fullwidth U+FF13") << u"\uFF13"_s << true;
    QTest::newRow("mathematical U+1D7D9") << u"\U0001D7D9"_s << true;
    QTest::newRow("Tangsa U+16AC0..U+16AC9, Unicode 14")
        << u"\U00016AC0\U00016AC1\U00016AC2\U00016AC3\U00016AC4\U00016AC5\U00016AC6\U00016AC7"
           u"\U00016AC8\U00016AC9"_s
        << true;
    QTest::newRow("Kawi U+11F50, Unicode 15") << u"\U00011F50"_s << false;
    QTest::newRow("Kawi U+11F59") << u"\U00011F59"_s << false;
    QTest::newRow("Nag Mundari U+1E4F0") << u"\U0001E4F0"_s << false;
    QTest::newRow("Nag Mundari U+1E4F9") << u"\U0001E4F9"_s << false;
    QTest::newRow("ASCII, then Kawi") << u"1\U00011F51"_s << false;
    QTest::newRow("superscript two U+00B2") << u"\u00B2"_s << false;
    QTest::newRow("Roman numeral eight U+2167") << u"\u2167"_s << false;
}

void RunnerTest::runner_reads_digits_as_check() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QString, digits);
    QFETCH(bool, limit);
    QTemporaryDir dir;
    // The golden block has no limit, so the target agrees exactly when it holds none.
    const QByteArray golden = "{@BLOCK|A|\n";
    write_bytes(dir.filePath(u"golden.log"_s), golden);
    const QString folder = dir.filePath(u"target"_s);
    write_bytes(QDir(folder).filePath(u"log"_s),
                (u"{@BLOCK|A|\n{@LIM"_s + digits + u"|x}}\n"_s).toUtf8());
    const QByteArray verdict = verdict_text(!limit).toUtf8();
    const auto check = run_process(QStringLiteral(BRIVALO_BIN_DIR "/brivalo-check"),
                                   {dir.filePath(u"golden.log"_s), folder});
    QCOMPARE(check.out.trimmed(), verdict);
    const LogData reference = extract_data_from_utf8(golden);
    const QString source = render_runner_source(reference.blocks, reference.limits, folder);
    for (const QString& python : pythons()) {
        const QByteArray result = run_runner(source, dir.path(), python);
        QVERIFY2(result == verdict, qPrintable(python + u": "_s + QString::fromUtf8(result)));
    }
}

// On Windows a file that is both hidden and system (Explorer's desktop.ini, a share's
// Thumbs.db) is no log file, for the runner as for find_log_file. Linux has no such
// attributes: the test hands the runner's listing two entries that carry them, as Windows'
// os.scandir does.
void RunnerTest::runner_passes_over_hidden_system_files_data() {
    QTest::addColumn<int>("attributes"); // of desktop.ini, listed first
    QTest::addColumn<QString>("chosen");
    QTest::newRow("none") << 0x0 << u"desktop.ini"_s;
    QTest::newRow("archive") << 0x20 << u"desktop.ini"_s;
    QTest::newRow("hidden") << 0x2 << u"desktop.ini"_s;
    QTest::newRow("system") << 0x4 << u"desktop.ini"_s;
    QTest::newRow("hidden and system") << 0x6 << u"log.txt"_s;
    QTest::newRow("hidden, system, read-only, archive") << 0x27 << u"log.txt"_s;
}

void RunnerTest::runner_passes_over_hidden_system_files() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(int, attributes);
    QTemporaryDir dir;
    const QString listing = uR"(import types
class Entry:
    def __init__(self, name, attributes):
        self.name, self.path, self.attributes = name, name, attributes
    def is_file(self):
        return True
    def stat(self):
        return types.SimpleNamespace(st_file_attributes=self.attributes)
class Listing(list):
    def __enter__(self):
        return self
    def __exit__(self, *exception):
        return False
runner = runpy.run_path(sys.argv[1], run_name="runner")
os.scandir = lambda folder: Listing([Entry("desktop.ini", int(sys.argv[2])), Entry("log.txt", 0)])
print(runner["first_log_file"]("folder"), end="")
)"_s;
    const auto chosen = run_python_on_runner(render_runner_source({}, {}, dir.filePath(u"none"_s)),
                                             dir.path(), listing, {QString::number(attributes)});
    QCOMPARE(chosen.err, QByteArray());
    QTEST(QString::fromUtf8(chosen.out), "chosen");
}

// Where Windows users keep the runner and their logs: under a profile folder with an umlaut,
// in a CJK folder, deeper than 260 characters. The runner decides and writes its result there.
void RunnerTest::runner_writes_in_any_folder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("umlaut") << u"Users/Jürgen/Desktop/Brivalo"_s;
    QTest::newRow("CJK") << u"测试"_s;
    QTest::newRow("Cyrillic, Greek, a symbol") << u"Прибор Ωμέγα ✓"_s;
    QTest::newRow("beyond 260 characters") << u"deep-folder-of-a-test-station/"_s.repeated(10);
}

void RunnerTest::runner_writes_in_any_folder() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString runner_dir = dir.filePath(folder);
    const QString target = QDir(runner_dir).filePath(u"Messwerte Jürgen 测试"_s);
    write_bytes(QDir(target).filePath(u"Prüfung 测试.log"_s), "{@BLOCK|Größe|\n{@LIM1|测}}\n");
    const LogData golden = extract_data_from_text(u"{@BLOCK|Größe|\n{@LIM1|测}}\n"_s);
    QCOMPARE(run_runner(render_runner_source(golden.blocks, golden.limits, target), runner_dir),
             QByteArray("True"));
}

// Quenmark.file keeps the permissions it has, whoever replaces it, the configurator or the
// runner; a new one has those the umask leaves.
void RunnerTest::runner_keeps_the_result_files_permissions_data() {
    QTest::addColumn<int>("old_mode"); // -1: no result file yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("new, umask 022") << -1 << 022 << 0644;
    QTest::newRow("new, umask 077") << -1 << 077 << 0600;
    QTest::newRow("0600 under umask 022") << 0600 << 022 << 0600;
    QTest::newRow("0664 under umask 077") << 0664 << 077 << 0664;
    QTest::newRow("read-only 0444") << 0444 << 022 << 0444;
}

void RunnerTest::runner_keeps_the_result_files_permissions() {
    BRIVALO_LINUX_ONLY("POSIX permissions and umask");
#ifndef Q_OS_WIN
    QFETCH(int, old_mode);
    QFETCH(int, umask);
    QTemporaryDir dir;
    const QString result = dir.filePath(QString::fromLatin1(RESULT_FILENAME));
    const QString script = dir.filePath(u"Quenmark.py"_s);
    write_bytes(script, render_runner_source({}, {}, dir.filePath(u"none"_s)).toUtf8());
    const mode_t saved = ::umask(mode_t(umask));
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    const std::function<int()> writers[] = {
        // each gives its exit status
        [&] { return write_result_file(dir.path(), true), 0; },
        [&] { return run_process(u"python3"_s, {script}).exit_code; }};
    for (const auto& write : writers) {
        QFile::remove(result);
        if (old_mode >= 0) {
            write_bytes(result, "old");
            QCOMPARE(::chmod(QFile::encodeName(result).constData(), mode_t(old_mode)), 0);
        }
        QCOMPARE(write(), 0);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(result).constData(), &status), 0);
        QTEST(int(status.st_mode & 07777), "mode");
    }
#endif
}

// No Windows Python runs here, so what the runner asks of Windows is read: it calls Windows
// itself only through the wide functions of kernel32, each with its argument and result types
// declared and its error kept (use_last_error), never through _winapi, whose CreateFile took
// the ANSI CreateFileA before CPython 3.11.8 and 3.12.2.
void RunnerTest::runner_calls_windows_by_its_wide_functions() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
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
    QCOMPARE(QString::fromUtf8(read.out).split(u'\n'),
             (QStringList{u"imports [] narrow [] libraries 1 True"_s, u"CloseHandle True True"_s,
                          u"CreateFileW True True"_s, QString()}));
}

void RunnerTest::diagnosis_data() {
    QTest::addColumn<QStringList>("tools"); // name:status[:module]
    QTest::addColumn<QStringList>("pyi_cmd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls"); // tools that were probed, in order
    const QString message_a =
        u"Python is not installed on this machine (or not on PATH).\n\n"
        u"Please install Python from https://www.python.org/downloads/\n"
        u"Make sure to check \"Add Python to PATH\" during installation, then re-launch this "
        u"application."_s;
    const auto message_b = [](const char* name) {
        return u"PyInstaller is not installed on this machine.\n\n"
               u"Open a terminal (Command Prompt or PowerShell) and run:\n\n"
               u"    %1 -m pip install pyinstaller\n\nThen re-launch this application."_s.arg(
                   QString::fromLatin1(name) + QString::fromLatin1(EXE_SUFFIX));
    };
    QTest::newRow("stand-alone packager wins")
        << QStringList{u"pyinstaller:0"_s, u"python:0:module"_s} << QStringList{u"pyinstaller"_s}
        << QString() << QStringList{u"pyinstaller --version"_s};
    QTest::newRow("failing packager falls through")
        << QStringList{u"pyinstaller:1"_s, u"python:0:module"_s}
        << QStringList{u"python"_s, u"-m"_s, u"PyInstaller"_s} << QString()
        << QStringList{u"pyinstaller --version"_s, u"python --version"_s,
                       u"python -m PyInstaller --version"_s};
    QTest::newRow("failing python, working py")
        << QStringList{u"python:2"_s, u"py:0:module"_s, u"python3:0:module"_s}
        << QStringList{u"py"_s, u"-m"_s, u"PyInstaller"_s} << QString()
        << QStringList{u"python --version"_s, u"py --version"_s, u"py -m PyInstaller --version"_s};
    QTest::newRow("interpreter without the module")
        << QStringList{u"python3:0"_s} << QStringList{} << message_b("python3")
        << QStringList{u"python3 --version"_s, u"python3 -m PyInstaller --version"_s};
    QTest::newRow("nothing at all") << QStringList{} << QStringList{} << message_a << QStringList{};
    QTest::newRow("only failing interpreters")
        << QStringList{u"python:1"_s, u"python3:9"_s} << QStringList{} << message_a
        << QStringList{u"python --version"_s, u"python3 --version"_s};
#ifdef Q_OS_WIN // what PATHEXT finds: batch files are passed over, and named when nothing works
    QTest::newRow("batch packager passed over")
        << QStringList{u"pyinstaller.bat:0"_s, u"python:0:module"_s}
        << QStringList{u"python"_s, u"-m"_s, u"PyInstaller"_s} << QString()
        << QStringList{u"python --version"_s, u"python -m PyInstaller --version"_s};
    const QString batch_note = u"\n\nBatch files are not used, because cmd.exe would read "
                               u"characters such as & and % in folder names as commands:"_s;
    QTest::newRow("only batch files")
        << QStringList{u"pyinstaller.cmd:0"_s, u"python.bat:0"_s} << QStringList{}
        << message_a + batch_note + u"\n    {bin}\\pyinstaller.cmd\n    {bin}\\python.bat"_s
        << QStringList{};
    QTest::newRow("batch packager, interpreter without the module")
        << QStringList{u"pyinstaller.bat:0"_s, u"py:0"_s} << QStringList{}
        << message_b("py") + batch_note + u"\n    {bin}\\pyinstaller.bat"_s
        << QStringList{u"py --version"_s, u"py -m PyInstaller --version"_s};
#endif
}

void RunnerTest::diagnosis() {
    QFETCH(QStringList, tools);
    QFETCH(QStringList, pyi_cmd);
    QFETCH(QStringList, calls);
    QTemporaryDir bin;
    for (const QString& tool : tools) {
        const QStringList parts = tool.split(u':');
        fake_tool(bin.path(), parts[0], parts[1].toInt(), parts.size() > 2);
    }
    qputenv("PATH", QFile::encodeName(bin.path()));
    const BuildEnvDiagnosis found = diagnose_build_env();
    QStringList expected_cmd = pyi_cmd;
    if (!expected_cmd.isEmpty())
        expected_cmd[0] = bin.filePath(expected_cmd[0] + QString::fromLatin1(EXE_SUFFIX));
    QCOMPARE(found.pyi_cmd, expected_cmd);
    QFETCH(QString, message);
    QCOMPARE(found.message, message.replace(u"{bin}"_s, QDir::toNativeSeparators(bin.path())));
    QCOMPARE(found.ok(), !pyi_cmd.isEmpty());
    QString probed = QString::fromUtf8(read_bytes(bin.filePath(u"calls"_s)));
    probed.replace(bin.path() + u'/', QString());
    QCOMPARE(probed.split(u'\n', Qt::SkipEmptyParts), calls);
}

void RunnerTest::build_succeeds() {
    QTemporaryDir dir;
    const QString out = dir.filePath(u"app"_s);
    const QString target = dir.filePath(u"target"_s);
    write_bytes(QDir(target).filePath(u"log"_s), "{@BLOCK|A|\n{@LIM1|a}}\n");
    const LogData golden = extract_data_from_text(u"{@BLOCK|A|\n{@LIM1|a}}"_s);
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));

    const BuildResult result =
        build_runner_exe(render_runner_source(golden.blocks, golden.limits, target), out,
                         dir.filePath(u"missing.ico"_s), {fake_packager()});
    const QString exe = QDir(out).filePath(QString::fromLatin1(RUNNER_EXE));
    QVERIFY2(result.ok, qPrintable(result.msg));
    QCOMPARE(result.msg, u"Built "_s + QDir::toNativeSeparators(exe));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QString::fromLatin1(RUNNER_EXE)});

    const PackagerCall call = recorded_call(dir.filePath(u"record.json"_s));
    const QString temp = call.temp_dir();
    QCOMPARE(call.args,
             (QStringList{u"--onefile"_s, u"--noconsole"_s, u"--name"_s, u"Quenmark"_s,
                          u"--distpath"_s, out, u"--workpath"_s, temp + u"/build"_s,
                          u"--specpath"_s, temp, u"--clean"_s, u"-y"_s, temp + u"/Quenmark.py"_s}));
    QVERIFY(!QFileInfo::exists(temp)); // the source and the work files are gone

#ifdef Q_OS_WIN // the stand-in leaves the source there, with no python3 to run it
    QCOMPARE(QString::fromUtf8(read_bytes(exe)),
             render_runner_source(golden.blocks, golden.limits, target));
#else
    // The built runner rewrites the result file beside itself.
    QCOMPARE(run_process(exe, {}).exit_code, 0);
    QCOMPARE(read_bytes(QDir(out).filePath(QString::fromLatin1(RESULT_FILENAME))),
             QByteArray("True"));
#endif
}

// Folder names that cmd.exe would split, expand or run, in every path the packager is given
// and in the packager's own path: each arrives as one argument, as it was. A batch-file
// packager first on PATH is never run; the interpreter after it packages.
void RunnerTest::build_hands_hostile_folder_names_over_whole() {
    QTemporaryDir dir;
    QStringList names{u"R&D"_s, u"a^b"_s, u"%PATH%"_s, u"!x!"_s, u"a b"_s};
#ifndef Q_OS_WIN
    names << u"a\"b"_s; // no valid name on Windows
#endif
    const QString hostile = dir.filePath(names.join(u'/'));
    const QString bin = hostile + u"/bin"_s;
    const QString temp = hostile + u"/temp"_s;
    const QString out = hostile + u"/app"_s;
    const QString icon = hostile + u"/QIRO.ico"_s;
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(temp));
    write_bytes(icon, "icon");
#ifdef Q_OS_WIN
    batch_tool(bin, u"pyinstaller.bat"_s);
#endif
    const QString python = bin + u"/python"_s + QString::fromLatin1(EXE_SUFFIX);
    QVERIFY(QFile::copy(fake_packager(), python));
    qputenv("PATH", QFile::encodeName(bin));
    qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(temp))); // Windows
    qputenv("TMPDIR", QFile::encodeName(temp));
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));

    const BuildEnvDiagnosis found = diagnose_build_env();
    QCOMPARE(found.pyi_cmd, (QStringList{python, u"-m"_s, u"PyInstaller"_s}));
    const BuildResult result = build_runner_exe(u"pass\n"_s, out, icon, found.pyi_cmd);
    QVERIFY2(result.ok, qPrintable(result.msg));

    const PackagerCall call = recorded_call(dir.filePath(u"record.json"_s));
    const QString build_temp = call.temp_dir();
    QVERIFY2(build_temp.startsWith(temp + u'/'), qPrintable(build_temp));
    QCOMPARE(call.args,
             (QStringList{u"-m"_s, u"PyInstaller"_s, u"--onefile"_s, u"--noconsole"_s, u"--name"_s,
                          u"Quenmark"_s, u"--distpath"_s, out, u"--workpath"_s,
                          build_temp + u"/build"_s, u"--specpath"_s, build_temp, u"--clean"_s,
                          u"-y"_s, u"--icon"_s, icon, build_temp + u"/Quenmark.py"_s}));
    QVERIFY(!QFile::exists(bin + u"/calls"_s)); // the batch file never ran
}

void RunnerTest::build_icon_only_when_the_file_exists() {
    QTemporaryDir dir;
    const QString icon = dir.filePath(u"QIRO.ico"_s);
    write_bytes(icon, "icon");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    QVERIFY(build_runner_exe(u"pass\n"_s, dir.filePath(u"out"_s), icon, {fake_packager()}).ok);
    const QStringList args = recorded_call(dir.filePath(u"record.json"_s)).args;
    QCOMPARE(args.mid(args.size() - 3, 2), (QStringList{u"--icon"_s, icon}));
    QVERIFY(build_runner_exe(u"pass\n"_s, dir.filePath(u"out"_s), QString(), {fake_packager()}).ok);
    QVERIFY(!recorded_call(dir.filePath(u"record.json"_s)).args.contains(u"--icon"_s));
}

void RunnerTest::build_failures_data() {
    QTest::addColumn<QByteArrayList>("env");
    QTest::addColumn<QString>("message");
    QStringList last15;
    for (int i = 26; i <= 40; ++i)
        last15.append(u"output line %1"_s.arg(i));
    QTest::newRow("exit 1 after 40 lines")
        << QByteArrayList{"FAKE_PYI_EXIT=1", "FAKE_PYI_LINES=40"}
        << u"PyInstaller failed (exit 1).\n\n"_s + last15.join(u'\n');
    QTest::newRow("exit 0 without an executable")
        << QByteArrayList{"FAKE_PYI_NO_OUTPUT=1", "FAKE_PYI_LINES=2"}
        << u"PyInstaller failed (exit 0).\n\noutput line 1\noutput line 2"_s;
#ifdef Q_OS_WIN
    const QString crash = u"PyInstaller crashed (exception 0xC0000005)."_s;
#else
    const QString crash = u"PyInstaller crashed (signal 11)."_s;
#endif
    QTest::newRow("crashed") << QByteArrayList{"FAKE_PYI_CRASH=1", "FAKE_PYI_LINES=2"}
                             << crash + u"\n\noutput line 1\noutput line 2"_s;
    QTest::newRow("silent failure")
        << QByteArrayList{"FAKE_PYI_EXIT=7"} << u"PyInstaller failed (exit 7).\n\n"_s;
#ifndef Q_OS_WIN // Windows' usual code pages (1252 among them) give every byte a character
    QTest::newRow("output in another encoding")
        << QByteArrayList{"FAKE_PYI_BAD_BYTES=1", "FAKE_PYI_NO_OUTPUT=1"}
        << u"Failed to invoke PyInstaller: its output is not valid text in the system encoding"_s;
#endif
}

void RunnerTest::build_failures() {
    QFETCH(QByteArrayList, env);
    for (const QByteArray& pair : env)
        qputenv(pair.split('=')[0], pair.split('=')[1]);
    QTemporaryDir dir;
    write_bytes(dir.filePath(QString::fromLatin1(RUNNER_EXE)), "old runner");
    const BuildResult result =
        build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()});
    QVERIFY(!result.ok);
    QTEST(result.msg, "message");
    QVERIFY(!QFile::exists(dir.filePath(QString::fromLatin1(RUNNER_EXE)))); // deleted before
}

void RunnerTest::build_cannot_remove_the_old_runner() {
    QTemporaryDir dir;
    // A folder in the runner's place cannot be deleted like a file, just as a running one.
    write_bytes(dir.filePath(QString::fromLatin1(RUNNER_EXE) + u"/busy"_s), "x");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    const BuildResult result =
        build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()});
    QVERIFY(!result.ok);
    QVERIFY2(result.msg.startsWith(
                 u"Could not overwrite old %1: "_s.arg(QString::fromLatin1(RUNNER_EXE))),
             qPrintable(result.msg));
    QVERIFY(!QFile::exists(dir.filePath(u"record.json"_s))); // the packager never started

    const BuildResult missing = build_runner_exe(u"pass\n"_s, dir.filePath(u"new"_s), QString(),
                                                 {dir.filePath(u"no-such-packager"_s)});
    QVERIFY(!missing.ok);
    QVERIFY2(missing.msg.startsWith(u"Failed to invoke PyInstaller: "_s), qPrintable(missing.msg));
}

#ifdef Q_OS_WIN
// Windows keeps the file of a running program from being deleted.
void RunnerTest::build_cannot_replace_a_runner_in_use() {
    QTemporaryDir dir;
    const QString old_runner = dir.filePath(QString::fromLatin1(RUNNER_EXE));
    QVERIFY(QFile::copy(QStringLiteral(BRIVALO_BIN_DIR "/brivalo_test_sleeper.exe"), old_runner));
    QProcess running;
    running.start(old_runner, {});
    QVERIFY2(running.waitForStarted(-1), qPrintable(running.errorString()));
    const BuildResult result =
        build_runner_exe(u"pass\n"_s, dir.path(), QString(), {dir.filePath(u"no-packager"_s)});
    running.kill();
    running.waitForFinished(-1);
    QVERIFY(!result.ok);
    QVERIFY2(result.msg.startsWith(u"Could not overwrite old Quenmark.exe: "_s),
             qPrintable(result.msg));
    QVERIFY(QFile::exists(old_runner));
}
#endif

void RunnerTest::build_output_folder_error_propagates() {
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"file"_s), "x");
    QVERIFY_THROWS_EXCEPTION(FileError, build_runner_exe(u"pass\n"_s, dir.filePath(u"file/out"_s),
                                                         QString(), {fake_packager()}));
}

// A source that cannot be written whole never reaches the packager, and the old runner stays.
void RunnerTest::build_source_on_a_full_disk() {
    const QString full = test::limited_child({.tmpfs_bytes = 16384});
    if (full.isEmpty())
        return;
    QTemporaryDir out;
    write_bytes(out.filePath(QString::fromLatin1(RUNNER_EXE)), "old runner");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(out.filePath(u"record.json"_s)));
    test::fill_file_system(full, 0);
    qputenv("TMPDIR", QFile::encodeName(full));
    QCOMPARE(file_error_of(
                 [&] { build_runner_exe(u"pass\n"_s, out.path(), QString(), {fake_packager()}); }),
             u"No space left on device"_s);
    QCOMPARE(read_bytes(out.filePath(QString::fromLatin1(RUNNER_EXE))), QByteArray("old runner"));
    QVERIFY(!QFile::exists(out.filePath(u"record.json"_s)));
    QCOMPARE(QDir(full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"filler"_s}); // the temporary folder is gone
}

void RunnerTest::build_is_cancelled() {
    QTemporaryDir dir;
    qputenv("FAKE_PYI_SLEEP", "60");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    std::atomic_bool cancel = false;
    BuildResult result;
    std::thread worker([&] {
        result = build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()}, &cancel);
    });
    QTRY_VERIFY(QFile::exists(dir.filePath(u"record.json"_s)));
    const PackagerCall call = recorded_call(dir.filePath(u"record.json"_s));
    QElapsedTimer timer;
    timer.start();
    cancel = true;
    worker.join();
    QVERIFY(timer.elapsed() < 1500);
    QVERIFY(!result.ok);
    QCOMPARE(result.msg, u"Build cancelled."_s);
    QVERIFY(!test::process_running(call.pid)); // the packager is gone
    QVERIFY(!QFileInfo::exists(call.temp_dir()));
}

// A packager that has started a child of its own: cancelling ends both, not just the packager.
void RunnerTest::cancel_ends_what_the_packager_started() {
    QTemporaryDir dir;
    qputenv("FAKE_PYI_SLEEP", "60");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    qputenv("FAKE_PYI_CHILD", QFile::encodeName(dir.filePath(u"child.pid"_s)));
    const auto unset = qScopeGuard([] { qunsetenv("FAKE_PYI_CHILD"); });
    std::atomic_bool cancel = false;
    BuildResult result;
    std::thread worker([&] {
        result = build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()}, &cancel);
    });
    QTRY_VERIFY(QFile::exists(dir.filePath(u"record.json"_s)));
    const qint64 packager = recorded_call(dir.filePath(u"record.json"_s)).pid;
    const qint64 helper = read_bytes(dir.filePath(u"child.pid"_s)).toLongLong();
    QVERIFY(helper > 0);
    QVERIFY(test::process_running(helper));
    QElapsedTimer timer;
    timer.start();
    cancel = true;
    worker.join();
    QVERIFY(timer.elapsed() < 5000); // not the packager's minute
    QCOMPARE(result.msg, u"Build cancelled."_s);
    QVERIFY(!test::process_running(packager));
    QTRY_VERIFY(!test::process_running(helper));
}

// Opt-in: BRIVALO_REAL_PACKAGER=1 with a real PyInstaller on PATH. Once asked for, a missing
// packager fails the test: a skip would let the suite pass without packaging anything.
void RunnerTest::build_with_a_real_packager() {
    if (qgetenv("BRIVALO_REAL_PACKAGER") != "1")
        QSKIP("set BRIVALO_REAL_PACKAGER=1 with a real PyInstaller on PATH to run this");
    const BuildEnvDiagnosis found = diagnose_build_env();
    if (!found.ok())
        QFAIL(qPrintable(u"BRIVALO_REAL_PACKAGER=1 asks for a real PyInstaller, but none works on "
                         u"PATH:\n"_s +
                         found.message));
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    write_bytes(QDir(target).filePath(u"log"_s), "{@BLOCK|A|\n{@LIM1|a}}\n");
    const LogData golden = extract_data_from_text(u"{@BLOCK|A|\n{@LIM1|a}}"_s);
    const BuildResult result =
        build_runner_exe(render_runner_source(golden.blocks, golden.limits, target),
                         dir.filePath(u"out"_s), QString(), found.pyi_cmd);
    QVERIFY2(result.ok, qPrintable(result.msg));
    QCOMPARE(run_process(dir.filePath(u"out/"_s + QString::fromLatin1(RUNNER_EXE)), {}).exit_code,
             0);
    QCOMPARE(read_bytes(dir.filePath(u"out/Quenmark.file"_s)), QByteArray("True"));
}

// The opt-in above, asked for on a PATH without any packager, is a failure that says why.
void RunnerTest::real_packager_asked_for_but_missing() {
    QTemporaryDir no_tools;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRIVALO_REAL_PACKAGER"_s, u"1"_s);
    env.insert(u"PATH"_s, no_tools.path());
    QProcess self;
    self.setProcessEnvironment(env);
    QStringList args{u"build_with_a_real_packager"_s};
#ifdef Q_OS_WIN // Wine drops what a test program writes to a pipe: the report goes to a file
    const QString report = no_tools.filePath(u"report.txt"_s);
    args << u"-o"_s << report + u",txt"_s;
#endif
    self.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(self.waitForFinished(-1));
    QByteArray out = self.readAllStandardOutput();
#ifdef Q_OS_WIN
    out = read_bytes(report).replace("\r\n", "\n");
#endif
    QCOMPARE(self.exitCode(), 1); // one failed test
    QVERIFY2(out.contains("FAIL!  : RunnerTest::build_with_a_real_packager() "
                          "BRIVALO_REAL_PACKAGER=1 asks for a real PyInstaller, but none works "
                          "on PATH:\nPython is not installed"),
             out.constData());
}

QTEST_GUILESS_MAIN(RunnerTest)
#include "runner_test.moc"
