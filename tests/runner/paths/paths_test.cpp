// Where the runner reads and writes: names that are not UTF-8, the extended-length paths it
// opens on Windows, and folders where Windows users keep it.

#include "core/file_io.h"
#include "core/log_data.h"
#include "core/log_file.h"
#include "runner/runner_source.h"
#include "support/python_runner.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class RunnerPathsTest : public QObject {
    Q_OBJECT

private slots:
    void runner_reads_a_file_whose_name_is_not_utf8();
    void runner_finds_a_folder_whose_name_is_not_utf8();
    void runner_long_paths_data();
    void runner_long_paths();
    void runner_writes_in_any_folder_data();
    void runner_writes_in_any_folder();
};

// Equipment shares often name files in Latin-1; the runner reads such a file by its name.
void RunnerPathsTest::runner_reads_a_file_whose_name_is_not_utf8() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    test::TemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(target));
    const QByteArray log = "{@BLOCK|A|\n{@LIM1|a}}\n";
    const QByteArray path = QFile::encodeName(target) + "/Messung_\xE4.log";
    write_native(path, log);
    const LogData golden = extract_data_from_utf8(log);
    const auto chosen = find_log_file(target);
    QCOMPARE(chosen, std::optional(std::filesystem::path(path.toStdString())));
    QCOMPARE(extract_data_from_file(*chosen), golden); // Save reads the same file
    QCOMPARE(run_runner(render_runner_source(golden.blocks, golden.limits, target), dir.path()),
             QByteArray("True"));
}

// The runner gets the target folder as the system names it: "Messwerte_\xE4" as "\udce4",
// which Python's file functions turn back into that byte.
void RunnerPathsTest::runner_finds_a_folder_whose_name_is_not_utf8() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    TemporaryDir dir; // it holds a name that is not UTF-8
    const std::filesystem::path base = to_fs_path(dir.path());
    const std::filesystem::path target = base / std::string("Messwerte_\xE4");
    std::filesystem::create_directory(target);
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

// On Windows the runner opens its target folder, its log and its result file in the
// extended-length form, as Save does; the function is pure, so every platform checks it.
void RunnerPathsTest::runner_long_paths_data() {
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

void RunnerPathsTest::runner_long_paths() {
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

// Where Windows users keep the runner and their logs: under a profile folder with an umlaut,
// in a CJK folder, deeper than 260 characters. The runner decides and writes its result there.
void RunnerPathsTest::runner_writes_in_any_folder_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("umlaut") << u"Users/Jürgen/Desktop/Brivalo"_s;
    QTest::newRow("CJK") << u"测试"_s;
    QTest::newRow("Cyrillic, Greek, a symbol") << u"Прибор Ωμέγα ✓"_s;
    QTest::newRow("beyond 260 characters") << u"deep-folder-of-a-test-station/"_s.repeated(10);
}

void RunnerPathsTest::runner_writes_in_any_folder() {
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

QTEST_GUILESS_MAIN(RunnerPathsTest)
#include "paths_test.moc"
