// Locations, the configuration file's exact form, legacy migration, and the digest.

#include "access/digest.h"
#include "config/config_store.h"
#include "config/default_password.h"
#include "config/locations.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/verdict.h"
#include "support/limited_child.h"
#include "support/test_support.h"
#include "support/write_race.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class ConfigTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void config_folder_follows_appdata_or_home();
    void first_start_creates_the_folder_only();
    void saved_form_is_exact();
    void load_keeps_members_and_adds_the_name();
    void usable_files_round_trip_data();
    void usable_files_round_trip();
    void unusable_files_give_the_default_data();
    void unusable_files_give_the_default();
    void legacy_file_is_migrated();
    void legacy_file_is_left_when_both_exist();
    void save_replaces_the_file_whole();
    void new_file_is_private_data();
    void new_file_is_private();
    void two_configurators_save_at_once();
    void save_killed_at_any_moment_data();
    void save_killed_at_any_moment();
    void failed_save_keeps_the_old_file();
    void legacy_file_kept_when_it_cannot_be_copied_data();
    void legacy_file_kept_when_it_cannot_be_copied();
    void fifo_gives_the_default_at_once_data();
    void fifo_gives_the_default_at_once();
    void folder_that_cannot_be_created();
    void dangling_link_as_the_folder_data();
    void dangling_link_as_the_folder();
    void assets_live_under_the_media_folder();
    void digest_data();
    void digest();
    void default_digest_is_the_configured_password();

private:
    std::unique_ptr<QTemporaryDir> _appdata;
    QString legacy_path() const {
        return QDir(app_root()).filePath(QString::fromLatin1(LEGACY_CONFIG_FILENAME));
    }
};

void ConfigTest::init() {
    // A child process of a test works in the folder it is given and leaves nothing behind.
    for (const char* child : {"BRIVALO_TEST_CHILD_DIR", "BRIVALO_TEST_SAVE_LOOP",
                              "BRIVALO_TEST_LOAD", test::WRITER_DIR})
        if (qEnvironmentVariableIsSet(child))
            return;
    _appdata = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", QFile::encodeName(_appdata->path()));
    QFile::remove(legacy_path());
}

void ConfigTest::cleanup() {
    if (_appdata)
        QFile::remove(legacy_path());
}

void ConfigTest::config_folder_follows_appdata_or_home() {
    QCOMPARE(config_dir(), _appdata->path() + u"/Brivalo"_s);
    BRIVALO_LINUX_ONLY("QDir::homePath() follows the user profile on Windows, not HOME");
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("APPDATA", "");
    QCOMPARE(config_dir(), home.path() + u"/Brivalo"_s);
    qunsetenv("APPDATA");
    QCOMPARE(config_path(), home.path() + u"/Brivalo/config.json"_s);
    qputenv("HOME", old_home);
}

void ConfigTest::first_start_creates_the_folder_only() {
    const auto [record, unusable] = load_config_noting_unusable();
    QCOMPARE(record, default_config());
    QVERIFY(!unusable); // no file is no unusable file
    QVERIFY(QFileInfo(_appdata->path() + u"/Brivalo"_s).isDir());
    QVERIFY(QDir(_appdata->path() + u"/Brivalo"_s).isEmpty());
    save_config(record);
    QVERIFY(QFile::exists(config_path()));
}

void ConfigTest::saved_form_is_exact() {
    ConfigRecord record = default_config();
    set_text_member(record, "engineer_name", u"Ren\u00e9 \"Q\" \\ \U0001F600"_s);
    record["zeta"] = ConfigRecord::object();
    record["alpha"] = {1, 2.5};
    save_config(record);
    const QByteArray expected =
        "{\n"
        "  \"password_hash\": \"" +
        QByteArray(DEFAULT_PASSWORD_HASH) +
        "\",\n"
        "  \"engineer_name\": \"Ren\\u00e9 \\\"Q\\\" \\\\ \\ud83d\\ude00\",\n"
        "  \"zeta\": {},\n"
        "  \"alpha\": [\n"
        "    1,\n"
        "    2.5\n"
        "  ]\n"
        "}";
    QCOMPARE(read_bytes(config_path()), expected);
    QCOMPARE(serialize_config(ConfigRecord::object()), QByteArray("{}"));
}

// A repeated key keeps its first place and takes the last value.
void ConfigTest::load_keeps_members_and_adds_the_name() {
    write_bytes(config_path(),
                R"({"zz": [0], "password_hash": "abc", "mid": {"k": null, "k": 2}, "zz": [1]})");
    ConfigRecord record = load_config();
    QCOMPARE(text_member(record, "password_hash"), u"abc"_s);
    QCOMPARE(text_member(record, "engineer_name"), QString());
    save_config(record);
    QCOMPARE(read_bytes(config_path()),
             QByteArray("{\n  \"zz\": [\n    1\n  ],\n  \"password_hash\": \"abc\",\n"
                        "  \"mid\": {\n    \"k\": 2\n  },\n  \"engineer_name\": \"\"\n}"));
}

namespace {

// `depth` arrays inside each other, written as save_config writes them at `indent` levels in.
QByteArray nested_arrays(int depth, int indent) {
    if (depth == 1)
        return "[]";
    const QByteArray inner(2 * (indent + 1), ' ');
    return "[\n" + inner + nested_arrays(depth - 1, indent + 1) + '\n' +
           QByteArray(2 * indent, ' ') + ']';
}

QByteArray record_with(const QByteArray& members) {
    return "{\n  \"password_hash\": \"abc\",\n  \"engineer_name\": \"Kim\",\n" + members + "\n}";
}

} // namespace

void ConfigTest::usable_files_round_trip_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("saved"); // when the saved form differs from the content
    QTest::newRow("plain") << record_with("  \"n\": null") << u"Kim"_s << QByteArray();
    QTest::newRow("integers beyond 64 bits")
        << record_with("  \"big\": 18446744073709551616,\n  \"low\": -9223372036854775809,\n"
                       "  \"list\": [\n    123456789012345678901234567890\n  ]")
        << u"Kim"_s << QByteArray();
    QTest::newRow("64-bit edges and floats")
        << record_with("  \"max\": 18446744073709551615,\n  \"min\": -9223372036854775808,\n"
                       "  \"f\": [\n    1.0,\n    1e+100,\n    -2.5e-07\n  ]")
        << u"Kim"_s << QByteArray();
    QTest::newRow("numbers as they were written")
        << record_with("  \"n\": [\n    1e400,\n    1.8e308,\n    -1E-400,\n    2.50,\n    -0,\n"
                       "    -0.0,\n    0.1000000000000000000001,\n    1E+2\n  ]")
        << u"Kim"_s << QByteArray();
    QTest::newRow("leading U+FEFF kept")
        << QByteArray("{\n  \"password_hash\": \"\\ufeffabc\",\n  \"engineer_name\": "
                      "\"\\ufeffKim\"\n}")
        << u"\uFEFFKim"_s << QByteArray();
    QTest::newRow("lone surrogates kept")
        << QByteArray("{\n  \"password_hash\": \"\\ud800\",\n  \"engineer_name\": "
                      "\"K\\udfffi\\ud83d\\ude00\",\n  \"\\udc00\\ud800\": \"\\ud83d\"\n}")
        << u"K"_s + QChar(0xDFFF) + u"i\U0001F600"_s << QByteArray();
    QTest::newRow("every escape")
        << record_with(
               "  \"e\": \"\\u0000\\u001f\\\"\\\\\\b\\f\\n\\r\\t\\u007f/ \\u00e9\\uffff\",\n"
               "  \"\": {},\n  \"a\": []")
        << u"Kim"_s << QByteArray();
    QTest::newRow("digest not text")
        << QByteArray("{\n  \"password_hash\": {\n    \"v\": 5\n  },\n  \"engineer_name\": "
                      "\"Kim\",\n  \"station\": \"B7\"\n}")
        << u"Kim"_s << QByteArray();
    QTest::newRow("nested 1,000 deep")
        << record_with("  \"deep\": " + nested_arrays(1000, 1)) << u"Kim"_s << QByteArray();
    QTest::newRow("any JSON form, written in the saved form")
        << QByteArray(
               " {\"password_hash\":\"abc\" ,\"engineer_name\":\"Ren\xC3\xA9 \\uD83D\\uDE00\\/\","
               "\"x\":[ ],\"y\":{\"k\":[true,false]}}\r\n\t")
        << u"Ren\u00e9 \U0001F600/"_s
        << record_with(
               "  \"x\": [],\n  \"y\": {\n    \"k\": [\n      true,\n      false\n    ]\n  }")
               .replace("Kim", "Ren\\u00e9 \\ud83d\\ude00/");
}

// A usable file is written back byte for byte, or in the saved form when it was not in that
// form: every member, every number as it was written, every character of every string.
void ConfigTest::usable_files_round_trip() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, saved);
    write_bytes(config_path(), content);
    const auto [record, unusable] = load_config_noting_unusable();
    QVERIFY(!unusable);
    QTEST(text_member(record, "engineer_name"), "name");
    QVERIFY(record != default_config());
    save_config(record);
    QCOMPARE(read_bytes(config_path()), saved.isEmpty() ? content : saved);
    QCOMPARE(load_config(), record);
}

void ConfigTest::unusable_files_give_the_default_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("name but no digest") << QByteArray(R"({"engineer_name": "x"})");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"password_hash\": \"abc\"}");
    QTest::newRow("invalid utf-8") << QByteArray("{\"password_hash\": \"a\xFF\"}");
    QTest::newRow("not json") << QByteArray("password_hash=abc");
    QTest::newRow("torn file") << QByteArray("{\n  \"password_hash\": \"ab");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("NUL and garbage after the object")
        << QByteArray(R"({"password_hash": "abc"})") + '\0' + "garbage";
    QTest::newRow("garbage after the object") << QByteArray("{\"password_hash\": \"abc\"} x");
    QTest::newRow("surrogate as bytes") << QByteArray("{\"password_hash\": \"\xED\xA0\x80\"}");
    QTest::newRow("control character in a string") << QByteArray("{\"password_hash\": \"a\tb\"}");
    QTest::newRow("unknown escape") << QByteArray(R"({"password_hash": "\x41"})");
    QTest::newRow("short unicode escape") << QByteArray(R"({"password_hash": "\u12"})");
    QTest::newRow("leading zero") << QByteArray(R"({"password_hash": "abc", "n": 01})");
    QTest::newRow("bare fraction") << QByteArray(R"({"password_hash": "abc", "n": 1.})");
    QTest::newRow("Infinity") << QByteArray(R"({"password_hash": "abc", "n": Infinity})");
    QTest::newRow("trailing comma") << QByteArray(R"({"password_hash": "abc",})");
    QTest::newRow("single quotes") << QByteArray("{'password_hash': 'abc'}");
    QTest::newRow("nested 100,000 deep") << QByteArray(100'000, '[') + QByteArray(100'000, ']');
    // Too deep to write back: the saved form of each would take gigabytes or terabytes.
    QTest::newRow("object nested 100,000 deep")
        << QByteArray(R"({"password_hash": "abc", "engineer_name": "x", "deep": )") +
               QByteArray(100'000, '[') + QByteArray(100'000, ']') + '}';
    QTest::newRow("object nested a million deep")
        << QByteArray(R"({"password_hash": "abc", "deep": )") + QByteArray(1'000'000, '[') +
               QByteArray(1'000'000, ']') + '}';
}

void ConfigTest::unusable_files_give_the_default() {
    QFETCH(QByteArray, content);
    write_bytes(config_path(), content);
    const auto [record, unusable] = load_config_noting_unusable();
    QCOMPARE(record, default_config());
    QVERIFY(unusable);                            // the configurator says so after the login
    QCOMPARE(read_bytes(config_path()), content); // not deleted or rewritten
}

void ConfigTest::legacy_file_is_migrated() {
    const QByteArray legacy = "{ \"password_hash\" : \"abc\",\"engineer_name\":\"Kim\" }";
    write_bytes(legacy_path(), legacy);
    const ConfigRecord record = load_config();
    QCOMPARE(text_member(record, "engineer_name"), u"Kim"_s);
    QCOMPARE(read_bytes(config_path()), legacy);
    QVERIFY(!QFile::exists(legacy_path()));
}

void ConfigTest::legacy_file_is_left_when_both_exist() {
    write_bytes(legacy_path(), R"({"password_hash": "legacy"})");
    write_bytes(config_path(), R"({"password_hash": "current"})");
    QCOMPARE(text_member(load_config(), "password_hash"), u"current"_s);
    QCOMPARE(read_bytes(legacy_path()), QByteArray(R"({"password_hash": "legacy"})"));
}

// A save goes through a temporary file and a rename: a hard link to the old file keeps the
// old content, so a crash in the middle can never leave a torn config.json behind.
void ConfigTest::save_replaces_the_file_whole() {
    save_config(default_config());
    const QByteArray before = read_bytes(config_path());
    const QString old_link = _appdata->filePath(u"old.json"_s);
    std::filesystem::create_hard_link(to_fs_path(config_path()), to_fs_path(old_link));
    ConfigRecord record = default_config();
    set_text_member(record, "engineer_name", u"Ana"_s);
    save_config(record);
    QCOMPARE(read_bytes(old_link), before);
    QCOMPARE(text_member(load_config(), "engineer_name"), u"Ana"_s);
    QCOMPARE(QDir(config_dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"config.json"_s});
}

// config.json holds the password digest: one that a save or the legacy migration creates is
// readable and writable by its owner alone, whatever the umask; one that exists keeps its
// permissions.
void ConfigTest::new_file_is_private_data() {
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<int>("existing_mode"); // 0: no config.json yet
    QTest::addColumn<int>("mode");
    QTest::newRow("new by a save") << false << 0 << 0600;
    QTest::newRow("new by the migration") << true << 0 << 0600;
    QTest::newRow("existing, readable by all") << false << 0644 << 0644;
    QTest::newRow("existing, group-writable") << false << 0660 << 0660;
}

void ConfigTest::new_file_is_private() {
    BRIVALO_LINUX_ONLY("POSIX permissions; the per-user %APPDATA% is private already");
#ifndef Q_OS_WIN
    QFETCH(bool, legacy);
    QFETCH(int, existing_mode);
    const mode_t old_umask = ::umask(0);
    const auto restore = qScopeGuard([&] { ::umask(old_umask); });
    if (existing_mode != 0) {
        write_bytes(config_path(), R"({"password_hash": "old"})");
        QVERIFY(::chmod(QFile::encodeName(config_path()).constData(), mode_t(existing_mode)) == 0);
    }
    if (legacy) {
        write_bytes(legacy_path(), R"({"password_hash": "legacy"})");
        QCOMPARE(text_member(load_config(), "password_hash"), u"legacy"_s);
    } else {
        save_config(default_config());
    }
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(config_path()).constData(), &status) == 0);
    QTEST(int(status.st_mode & 07777), "mode");
#endif
}

// Two configurators saving 1,000 times each at the same moment: every save succeeds, a reader
// sees one whole record or the other, and only config.json is left.
void ConfigTest::two_configurators_save_at_once() {
    ConfigRecord records[2] = {default_config(), default_config()};
    set_text_member(records[1], "engineer_name", QString(3000, u'n'));
    if (const QString dir = test::writer_dir(); !dir.isEmpty()) {
        qputenv("APPDATA", QFile::encodeName(dir));
        test::write_in_child(1000, [&](int i) { save_config(records[i % 2]); });
    }
    save_config(records[0]);
    const QByteArray forms[2] = {serialize_config(records[0]), serialize_config(records[1])};
    const auto race = test::race_writers(
        {test::this_test_command(), test::this_test_command()}, _appdata->path(), config_path(),
        [&](const QByteArray& bytes) { return bytes == forms[0] || bytes == forms[1]; });
    QVERIFY2(race.failed_writes == 0, qPrintable(race.writer_reports.join(u'\n')));
    QVERIFY2(race.bad_reads == 0, race.first_bad_read.constData());
    QCOMPARE(QDir(config_dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"config.json"_s});
}

void ConfigTest::save_killed_at_any_moment_data() {
    QTest::addColumn<bool>("refuses_new_files"); // the folder; the file itself stays writable
    QTest::addColumn<int>("kills");
    QTest::newRow("normal folder") << false << 20;
    // And a file-size limit below the record's size, as `ulimit -f 4`.
    QTest::newRow("folder that refuses new files") << true << 250;
}

// A configurator killed while it saves leaves config.json and Quenmark.file whole: the old
// content or the new, never a torn file. The child (this test run again) saves two records and
// two verdicts in turn until it is killed; where the folder refuses new files, every save fails
// with a clear error and the old files stay. Temporaries left by the kills go with the next
// save.
void ConfigTest::save_killed_at_any_moment() {
    QFETCH(bool, refuses_new_files);
    QFETCH(int, kills);
    ConfigRecord records[2] = {default_config(), default_config()};
    set_text_member(records[1], "engineer_name", QString(4000, u'n'));
    if (const QByteArray appdata = qgetenv("BRIVALO_TEST_SAVE_LOOP"); !appdata.isEmpty()) {
        qputenv("APPDATA", appdata);
        if (refuses_new_files)
            test::limit_file_size(4096);
        std::puts("saving");
        std::fflush(stdout);
        for (int i = 0;; ++i) {
            try {
                save_config(records[i % 2]);
                write_result_file(config_dir(), i % 2 == 1);
            } catch (const FileError& error) {
                if (!refuses_new_files || error.description() != u"Permission denied"_s) {
                    std::fprintf(stderr, "%s\n", error.what());
                    std::_Exit(3);
                }
            }
        }
    }
    const QString dir =
        refuses_new_files ? test::limited_child({.unprivileged = true}) : _appdata->path();
    if (dir.isEmpty())
        return;
    qputenv("APPDATA", QFile::encodeName(dir));
    const QString result_path = QDir(config_dir()).filePath(QString::fromLatin1(RESULT_FILENAME));
    const QByteArray old = R"({"password_hash": "old"})";
    write_bytes(config_path(), old);
    write_bytes(result_path, "old");
    if (refuses_new_files)
        QVERIFY(QFile::setPermissions(config_dir(), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray forms[2] = {serialize_config(records[0]), serialize_config(records[1])};
    // What a killed child makes besides, it makes in this test's folder: it removes nothing.
    const QString child_temp = QDir(dir).filePath(u"child-temp"_s);
    QVERIFY(QDir().mkpath(child_temp));
    int saved = 0;
    for (int run = 0; run < kills; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRIVALO_TEST_SAVE_LOOP"_s, dir);
        test::set_temp_dir(env, child_temp);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"save_killed_at_any_moment:"_s + QString::fromUtf8(QTest::currentDataTag())});
        QByteArray said; // QtTest's own lines come first
        while (!said.contains("saving") && child.waitForReadyRead(60'000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("saving"), said.constData());
        QThread::usleep(QRandomGenerator::global()->bounded(20'000));
        child.kill();
        child.waitForFinished(-1);
        QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                 child.readAllStandardError().constData());
        const QByteArray config = read_bytes(config_path());
        const QByteArray result = read_bytes(result_path);
        if (refuses_new_files) {
            QCOMPARE(config, old);
            QCOMPARE(result, QByteArray("old"));
        } else {
            QVERIFY2(config == old || config == forms[0] || config == forms[1],
                     config.left(80).constData());
            QVERIFY2(result == "old" || result == "True" || result == "False", result.constData());
            saved += config != old;
        }
    }
    if (!refuses_new_files) {
        QVERIFY(saved > 0); // the child did save before it was killed
        save_config(records[0]);
        write_result_file(config_dir(), true);
    }
    QCOMPARE(QDir(config_dir()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"config.json"_s, u"Quenmark.file"_s}));
    // Writable again, so that a test run without root can remove the folder.
    QVERIFY(QFile::setPermissions(config_dir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A save that cannot be written whole says why and keeps the old file, so the next start does
// not fall back to the default password. The ways a write fails are the file replacement's
// own table (core_file_replacement_test); a save is one such write.
void ConfigTest::failed_save_keeps_the_old_file() {
    const QString dir = test::limited_child({.tmpfs_bytes = 16384});
    if (dir.isEmpty())
        return;
    qputenv("APPDATA", QFile::encodeName(dir));
    const QByteArray old = R"({"password_hash": "old", "engineer_name": "Kim"})";
    write_bytes(config_path(), old);
    test::fill_file_system(dir, 0);
    ConfigRecord record = load_config();
    set_text_member(record, "engineer_name", u"Ana"_s);
    QCOMPARE(file_error_of([&] { save_config(record); }), u"No space left on device"_s);
    QCOMPARE(read_bytes(config_path()), old);
    QCOMPARE(QDir(config_dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"config.json"_s});
    QCOMPARE(text_member(load_config(), "engineer_name"), u"Kim"_s);
}

// The legacy file is read where it is when it cannot be copied, and stays for the next start.
void ConfigTest::legacy_file_kept_when_it_cannot_be_copied_data() {
    QTest::addColumn<bool>("full_disk");
    QTest::newRow("full file system") << true;
    QTest::newRow("file-size limit") << false;
}

void ConfigTest::legacy_file_kept_when_it_cannot_be_copied() {
    QFETCH(bool, full_disk);
    const QString dir = test::limited_child({.tmpfs_bytes = full_disk ? 16384 : 0});
    if (dir.isEmpty())
        return;
    qputenv("APPDATA", QFile::encodeName(dir));
    const QByteArray legacy = R"({"password_hash": "legacy", "engineer_name": "Kim"})";
    write_bytes(legacy_path(), legacy); // beside the test program, not on the tmpfs
    config_dir();
    if (full_disk)
        test::fill_file_system(dir, 0);
    else
        test::limit_file_size(10);
    QCOMPARE(text_member(load_config(), "password_hash"), u"legacy"_s);
    QCOMPARE(read_bytes(legacy_path()), legacy);
    QVERIFY(QDir(config_dir()).isEmpty());
    if (full_disk)
        QVERIFY(QFile::remove(QDir(dir).filePath(u"filler"_s)));
    else
        test::limit_file_size(-1);
    QCOMPARE(text_member(load_config(), "password_hash"), u"legacy"_s); // migrated now
    QCOMPARE(read_bytes(config_path()), legacy);
    QVERIFY(!QFile::exists(legacy_path()));
}

// A FIFO in place of a configuration file would wait for a writer forever: it is an unusable
// file, the default record applies at once, and a save replaces it with a regular file. The
// child (this test run again) loads the configuration and prints the digest; it is killed if
// it has not answered within a few seconds.
void ConfigTest::fifo_gives_the_default_at_once_data() {
    QTest::addColumn<bool>("legacy");
    QTest::newRow("config.json") << false;
    QTest::newRow("legacy file") << true;
}

void ConfigTest::fifo_gives_the_default_at_once() {
    BRIVALO_LINUX_ONLY("FIFOs are POSIX's");
#ifndef Q_OS_WIN
    QFETCH(bool, legacy);
    const QString fifo = legacy ? legacy_path() : config_path();
    if (const QByteArray appdata = qgetenv("BRIVALO_TEST_LOAD"); !appdata.isEmpty()) {
        qputenv("APPDATA", appdata);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        std::puts(qPrintable(text_member(load_config(), "password_hash")));
        std::exit(0);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRIVALO_TEST_LOAD"_s, _appdata->path());
    child.setProcessEnvironment(env);
    child.start(
        QCoreApplication::applicationFilePath(),
        {u"fifo_gives_the_default_at_once:"_s + QString::fromUtf8(QTest::currentDataTag())});
    if (!child.waitForFinished(10'000)) {
        child.kill();
        child.waitForFinished(-1);
        QFAIL("loading the configuration waited for the FIFO");
    }
    QCOMPARE(child.readAllStandardOutput().trimmed().split('\n').last(),
             QByteArray(DEFAULT_PASSWORD_HASH));
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    save_config(default_config());
    QVERIFY(QFileInfo(config_path()).isFile());
    QCOMPARE(load_config(), default_config());
#endif
}

void ConfigTest::folder_that_cannot_be_created() {
    const QString blocker = _appdata->filePath(u"file"_s);
    write_bytes(blocker, "x");
    qputenv("APPDATA", QFile::encodeName(blocker));
    QVERIFY_THROWS_EXCEPTION(FileError, load_config());
    QVERIFY_THROWS_EXCEPTION(FileError, save_config(default_config()));
}

// A link that points nowhere, as the configuration folder or as APPDATA itself: the message
// names the link and says so, rather than the system's "File exists".
void ConfigTest::dangling_link_as_the_folder_data() {
    QTest::addColumn<bool>("as_appdata");
    QTest::newRow("configuration folder") << false;
    QTest::newRow("APPDATA") << true;
}

void ConfigTest::dangling_link_as_the_folder() {
    BRIVALO_LINUX_ONLY("QFile::link makes .lnk shortcuts on Windows, which are plain files");
    QFETCH(bool, as_appdata);
    const QString missing = _appdata->filePath(u"unplugged"_s);
    QString link = _appdata->filePath(u"Brivalo"_s);
    if (as_appdata) {
        link = _appdata->filePath(u"appdata"_s);
        qputenv("APPDATA", QFile::encodeName(link));
    }
    QVERIFY(QFile::link(missing, link));
    const QString expected = u"The link %1 points nowhere: %2 does not exist"_s.arg(link, missing);
    QCOMPARE(file_error_of([] { load_config(); }), expected);
    QCOMPARE(file_error_of([] { save_config(default_config()); }), expected);
}

void ConfigTest::assets_live_under_the_media_folder() {
    QCOMPARE(asset(u"QIRO.ico"_s), app_root() + u"/media/QIRO.ico"_s);
    QCOMPARE(bundle_root(), app_root());
}

void ConfigTest::digest_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QString()
                           << u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s;
    QTest::newRow("abc") << u"abc"_s
                         << u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s;
    QTest::newRow("utf-8 bytes")
        << u"\u00e9"_s << u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"_s;
}

void ConfigTest::digest() {
    QFETCH(QString, text);
    QTEST(sha256_hex(text), "hex");
}

void ConfigTest::default_digest_is_the_configured_password() {
    QCOMPARE(QString::fromLatin1(DEFAULT_PASSWORD_HASH),
             sha256_hex(QStringLiteral(BRIVALO_TEST_PASSWORD)));
}

QTEST_GUILESS_MAIN(ConfigTest)
#include "config_test.moc"
