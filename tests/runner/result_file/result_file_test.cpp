// How the runner writes Quenmark.file: killed at the rename, among planted links, at the same
// moment as the configurator, keeping the file's permissions.

#include "core/verdict.h"
#include "runner/runner_source.h"
#include "support/python_runner.h"
#include "support/test_support.h"
#include "support/write_race.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

QStringList folder_entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList leftovers(const QString& dir) {
    return QDir(dir).entryList({u"*.brivalo-*"_s}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class RunnerResultFileTest : public QObject {
    Q_OBJECT

private slots:
    void runner_killed_at_the_rename_leaves_nothing();
    void runner_never_follows_a_planted_link_data();
    void runner_never_follows_a_planted_link();
    void runner_and_configurator_write_at_once();
    void runner_keeps_the_result_files_permissions_data();
    void runner_keeps_the_result_files_permissions();
};

// Runners killed at the moment their temporary exists, written, synced and locked (each
// process kills itself where it would rename it), 200 times: each run removes what the one
// before left, one clean run leaves no temporary, and a configurator's write removes the
// runner's leftovers by the same rule.
void RunnerResultFileTest::runner_killed_at_the_rename_leaves_nothing() {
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
void RunnerResultFileTest::runner_never_follows_a_planted_link_data() {
    QTest::addColumn<int>("free_names"); // of the 8 it draws
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("every name taken") << 0 << 1 << QByteArray("old");
    QTest::newRow("one name free") << 1 << 0 << QByteArray("False");
}

void RunnerResultFileTest::runner_never_follows_a_planted_link() {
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
void RunnerResultFileTest::runner_and_configurator_write_at_once() {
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

// Quenmark.file keeps the permissions it has, whoever replaces it, the configurator or the
// runner; a new one has those the umask leaves.
void RunnerResultFileTest::runner_keeps_the_result_files_permissions_data() {
    QTest::addColumn<int>("old_mode"); // -1: no result file yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("new, umask 022") << -1 << 022 << 0644;
    QTest::newRow("new, umask 077") << -1 << 077 << 0600;
    QTest::newRow("0600 under umask 022") << 0600 << 022 << 0600;
    QTest::newRow("0664 under umask 077") << 0664 << 077 << 0664;
    QTest::newRow("read-only 0444") << 0444 << 022 << 0444;
}

void RunnerResultFileTest::runner_keeps_the_result_files_permissions() {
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

QTEST_GUILESS_MAIN(RunnerResultFileTest)
#include "result_file_test.moc"
