// The runner's verdict under the real python3, with every Python at hand where their tables
// differ: the log it chooses, how it splits and reads lines and digits, long logs and lines, a
// target that is gone or turns into a FIFO; always the verdict of Save and of brivalo-check.

#include "core/file_io.h"
#include "core/log_data.h"
#include "core/log_file.h"
#include "core/verdict.h"
#include "runner/runner_source.h"
#include "support/python_runner.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <QtTest>

#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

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

class RunnerVerdictTest : public QObject {
    Q_OBJECT

private slots:
    void runner_splits_lines_as_save_data();
    void runner_splits_lines_as_save();
    void runner_skips_entries_it_cannot_examine();
    void runner_agrees_with_compare();
    void runner_reads_long_logs();
    void runner_decides_long_lines_as_check_data();
    void runner_decides_long_lines_as_check();
    void runner_writes_false_without_a_target();
    void runner_never_waits_for_a_fifo_data();
    void runner_never_waits_for_a_fifo();
    void runner_reads_digits_as_check_data();
    void runner_reads_digits_as_check();
    void runner_passes_over_hidden_system_files_data();
    void runner_passes_over_hidden_system_files();
};

// Every line boundary of the configurator, the same line joined by white space that is only
// trimmed, and look-alikes that are neither: golden and target are one and the same log, so the
// runner must agree with Save's True.
void RunnerVerdictTest::runner_splits_lines_as_save_data() {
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

void RunnerVerdictTest::runner_splits_lines_as_save() {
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
void RunnerVerdictTest::runner_skips_entries_it_cannot_examine() {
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

// Random logs from record pieces joined by every line boundary, by white space and by nothing,
// with hostile names and bytes, in a hostile folder whose first entries are link loops: the
// runner's verdict, with every Python at hand, is always that of find_log_file,
// extract_data_from_file and compare.
void RunnerVerdictTest::runner_agrees_with_compare() {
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
void RunnerVerdictTest::runner_reads_long_logs() {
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
void RunnerVerdictTest::runner_decides_long_lines_as_check_data() {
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

void RunnerVerdictTest::runner_decides_long_lines_as_check() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QFETCH(QByteArray, golden);
    QFETCH(QByteArray, target);
    QFETCH(bool, verdict);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"golden.log"_s), golden);
    const QString folder = dir.filePath(u"target"_s);
    write_bytes(QDir(folder).filePath(u"log"_s), target);
    const auto check = run_process(check_program(), {dir.filePath(u"golden.log"_s), folder});
    QCOMPARE(check.out.trimmed(), verdict_text(verdict).toUtf8());
    const LogData reference = extract_data_from_utf8(golden);
    QCOMPARE(
        run_runner(render_runner_source(reference.blocks, reference.limits, folder), dir.path()),
        verdict_text(verdict).toUtf8());
}

void RunnerVerdictTest::runner_writes_false_without_a_target() {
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
void RunnerVerdictTest::runner_never_waits_for_a_fifo_data() {
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("regular file") << false << QByteArray("True");
    QTest::newRow("FIFO since the listing") << true << QByteArray("False");
}

void RunnerVerdictTest::runner_never_waits_for_a_fifo() {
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

// Digits after "{@LIM" on which the Pythons' own tables differ: Tangsa's (Unicode 14, which
// Python 3.10 lacks), Kawi's and Nag Mundari's (Unicode 15, which Python 3.12 and 3.13 have
// and Brivalo does not). With every Python the runner reads them as brivalo-check does.
void RunnerVerdictTest::runner_reads_digits_as_check_data() {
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

void RunnerVerdictTest::runner_reads_digits_as_check() {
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
    const auto check = run_process(check_program(), {dir.filePath(u"golden.log"_s), folder});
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
void RunnerVerdictTest::runner_passes_over_hidden_system_files_data() {
    QTest::addColumn<int>("attributes"); // of desktop.ini, listed first
    QTest::addColumn<QString>("chosen");
    QTest::newRow("none") << 0x0 << u"desktop.ini"_s;
    QTest::newRow("archive") << 0x20 << u"desktop.ini"_s;
    QTest::newRow("hidden") << 0x2 << u"desktop.ini"_s;
    QTest::newRow("system") << 0x4 << u"desktop.ini"_s;
    QTest::newRow("hidden and system") << 0x6 << u"log.txt"_s;
    QTest::newRow("hidden, system, read-only, archive") << 0x27 << u"log.txt"_s;
}

void RunnerVerdictTest::runner_passes_over_hidden_system_files() {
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

QTEST_GUILESS_MAIN(RunnerVerdictTest)
#include "verdict_test.moc"
