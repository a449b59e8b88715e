// The result file and every file Brivalo replaces: replaced whole, never written in place,
// failed writes that keep the old file, leftovers of killed writes, two writers at once, and
// writes that go to what was resolved.

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/verdict.h"
#include "support/limited_child.h"
#include "support/test_support.h"
#include "support/write_race.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class CoreFileReplacementTest : public QObject {
    Q_OBJECT

private slots:
    void result_file_is_replaced_whole();
    void result_file_write_error();
    void failed_writes_keep_the_old_file_data();
    void failed_writes_keep_the_old_file();
    void stale_temporaries_are_removed();
    void two_writers_at_once();
    void result_file_on_a_full_disk();
    void replacement_writes_to_what_was_resolved();
};

// The result file is replaced by a rename, never rewritten in place: a hard link made to the
// old file keeps the old content, and the new file holds exactly the verdict.
void CoreFileReplacementTest::result_file_is_replaced_whole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(RESULT_FILENAME));
    write_result_file(dir.path(), false);
    QCOMPARE(read_bytes(path), QByteArray("False"));
    const QString old_link = dir.filePath(u"old"_s);
    std::filesystem::create_hard_link(to_fs_path(path), to_fs_path(old_link));
    write_result_file(dir.path(), true);
    QCOMPARE(read_bytes(path), QByteArray("True"));
    QCOMPARE(read_bytes(old_link), QByteArray("False"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void CoreFileReplacementTest::result_file_write_error() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(FileError, write_result_file(dir.filePath(u"missing/dir"_s), true));
}

// How a replacement can fail, for every file written so: config.json and Quenmark.file alike
// (their callers' tests add only what a failure means to them).
void CoreFileReplacementTest::failed_writes_keep_the_old_file_data() {
    QTest::addColumn<qint64>("keep_free");       // on a 64 KiB tmpfs; < 0: no tmpfs
    QTest::addColumn<qint64>("size_limit");      // RLIMIT_FSIZE; < 0: none
    QTest::addColumn<bool>("refuses_new_files"); // the folder, as a plain user
    QTest::addColumn<QString>("description");
    QTest::newRow("full file system") << 0LL << -1LL << false << u"No space left on device"_s;
    // A write that stops short after 8 KiB reports no error itself.
    QTest::newRow("8 KiB free") << 8192LL << -1LL << false << u"No space left on device"_s;
    QTest::newRow("10-byte file-size limit") << -1LL << 10LL << false << u"File too large"_s;
    // Replacing a file needs a new file beside it; the old one is never written in place.
    QTest::newRow("folder that refuses new files")
        << -1LL << -1LL << true << u"Permission denied"_s;
    QTest::newRow("refuses new files, full file system")
        << 0LL << 0LL << true << u"Permission denied"_s;
    QTest::newRow("refuses new files, zero file-size limit")
        << -1LL << 0LL << true << u"Permission denied"_s;
}

// A 20 KB write that cannot complete throws the system's description, and the old file stays
// as it was, with nothing left beside it.
void CoreFileReplacementTest::failed_writes_keep_the_old_file() {
    QFETCH(qint64, keep_free);
    QFETCH(qint64, size_limit);
    QFETCH(bool, refuses_new_files);
    const QString dir = test::limited_child(
        {.tmpfs_bytes = keep_free >= 0 ? 65536 : 0, .unprivileged = refuses_new_files});
    if (dir.isEmpty())
        return;
    const QString path = QDir(dir).filePath(u"config.json"_s);
    write_bytes(path, "old content");
    if (keep_free >= 0)
        test::fill_file_system(dir, keep_free);
    if (size_limit >= 0)
        test::limit_file_size(size_limit);
    if (refuses_new_files)
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QTEST(file_error_of([&] { write_file_atomically(path, QByteArray(20'000, 'n')); }),
          "description");
    QCOMPARE(read_bytes(path), QByteArray("old content"));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), before);
    // Writable again, so that a test run without root can remove the folder.
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Each write removes what earlier writes of the same file left behind when they were killed,
// and nothing else: not a file of another name, not a name only close to a temporary's.
void CoreFileReplacementTest::stale_temporaries_are_removed() {
    QTemporaryDir dir;
    const QStringList kept = {u"Quenmark.file"_s,
                              u"Quenmark.file.backup"_s,
                              u"Quenmark.file.AbCdEf"_s,
                              u"Quenmark.file.brivalo-Ab12C"_s,
                              u"Quenmark.file.brivalo-Ab12Cde"_s,
                              u"Quenmark.file.brivalo-Ab-2Cd"_s,
                              u"config.json.brivalo-Ab12Cd"_s};
    for (const QString& name : kept)
        write_bytes(dir.filePath(name), "False");
    for (const QString& name :
         {u"Quenmark.file.brivalo-Ab12Cd"_s, u"Quenmark.file.brivalo-zz99ZZ"_s})
        write_bytes(dir.filePath(name), "Fal");
    write_result_file(dir.path(), true);
    QStringList expected = kept;
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
    QCOMPARE(read_bytes(dir.filePath(u"Quenmark.file"_s)), QByteArray("True"));
}

// Two processes writing the result file 1,000 times each at the same moment both succeed every
// time, a third reading all along sees "True" or "False" and nothing else, and nothing is left
// beside the file.
void CoreFileReplacementTest::two_writers_at_once() {
    if (const QString dir = test::writer_dir(); !dir.isEmpty())
        test::write_in_child(1000, [&](int i) { write_result_file(dir, i % 2 == 0); });
    QTemporaryDir dir;
    write_result_file(dir.path(), false);
    const QString path = dir.filePath(QString::fromLatin1(RESULT_FILENAME));
    const auto race = test::race_writers(
        {test::this_test_command(), test::this_test_command()}, dir.path(), path,
        [](const QByteArray& bytes) { return bytes == "True" || bytes == "False"; });
    QVERIFY2(race.failed_writes == 0, qPrintable(race.writer_reports.join(u'\n')));
    QVERIFY2(race.bad_reads == 0, race.first_bad_read.constData());
    QVERIFY(race.reads > 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QString::fromLatin1(RESULT_FILENAME)});
}

// A file resolved once is written as resolved: a link put in its place since is replaced, not
// followed, so the write cannot be sent elsewhere.
void CoreFileReplacementTest::replacement_writes_to_what_was_resolved() {
    BRIVALO_LINUX_ONLY("QFile::link makes .lnk shortcuts on Windows, which are plain files");
    QTemporaryDir dir;
    const QString report = dir.filePath(u"report.xml"_s);
    const QString victim = dir.filePath(u"golden.log"_s);
    write_bytes(report, "old");
    write_bytes(victim, "golden");
    QVERIFY(QFile::link(report, dir.filePath(u"link"_s)));
    const std::filesystem::path given = to_fs_path(dir.filePath(u"link"_s));
    const std::filesystem::path resolved = replaced_file(given);
    QCOMPARE(resolved, to_fs_path(report));
    QVERIFY(QFile::remove(report) && QFile::link(victim, report)); // swapped in meanwhile
    FileReplacement file(given, resolved);
    file.write("new");
    file.commit();
    QCOMPARE(read_bytes(victim), QByteArray("golden"));
    QVERIFY(!QFileInfo(report).isSymLink());
    QCOMPARE(read_bytes(report), QByteArray("new"));
    // A replacement by path follows the link, as the configurator's writes do.
    QVERIFY(QFile::remove(report) && QFile::link(victim, report));
    write_file_atomically(report, "followed");
    QCOMPARE(read_bytes(victim), QByteArray("followed"));
}

void CoreFileReplacementTest::result_file_on_a_full_disk() {
    const QString dir = test::limited_child({.tmpfs_bytes = 16384});
    if (dir.isEmpty())
        return;
    write_result_file(dir, false);
    test::fill_file_system(dir, 0);
    QCOMPARE(file_error_of([&] { write_result_file(dir, true); }), u"No space left on device"_s);
    QCOMPARE(read_bytes(QDir(dir).filePath(QString::fromLatin1(RESULT_FILENAME))),
             QByteArray("False"));
}

QTEST_GUILESS_MAIN(CoreFileReplacementTest)
#include "file_replacement_test.moc"
