// Locations, the configuration file's exact form, legacy migration, and the digest.

#include "access/digest.h"
#include "config/config_store.h"
#include "config/default_password.h"
#include "config/locations.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "support/limited_child.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace brivalo;
using brivalo::test::file_error_of;
using brivalo::test::read_bytes;
using brivalo::test::write_bytes;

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
    void save_killed_at_any_moment();
    void failed_save_keeps_the_old_file_data();
    void failed_save_keeps_the_old_file();
    void folder_that_cannot_be_created();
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
    _appdata = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", QFile::encodeName(_appdata->path()));
    QFile::remove(legacy_path());
}

void ConfigTest::cleanup() {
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
    const ConfigRecord record = load_config();
    QCOMPARE(record, default_config());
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

void ConfigTest::load_keeps_members_and_adds_the_name() {
    write_bytes(config_path(), R"({"zz": [1], "password_hash": "abc", "mid": {"k": null}})");
    ConfigRecord record = load_config();
    QCOMPARE(text_member(record, "password_hash"), u"abc"_s);
    QCOMPARE(text_member(record, "engineer_name"), QString());
    save_config(record);
    QCOMPARE(read_bytes(config_path()),
             QByteArray("{\n  \"zz\": [\n    1\n  ],\n  \"password_hash\": \"abc\",\n"
                        "  \"mid\": {\n    \"k\": null\n  },\n  \"engineer_name\": \"\"\n}"));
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
    QTest::addColumn<QByteArray>("content"); // already in the saved form
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << record_with("  \"n\": null") << u"Kim"_s;
    QTest::newRow("integers beyond 64 bits")
        << record_with("  \"big\": 18446744073709551616,\n  \"low\": -9223372036854775809,\n"
                       "  \"list\": [\n    123456789012345678901234567890\n  ]")
        << u"Kim"_s;
    QTest::newRow("64-bit edges and floats")
        << record_with("  \"max\": 18446744073709551615,\n  \"min\": -9223372036854775808,\n"
                       "  \"f\": [\n    1.0,\n    1e+100,\n    -2.5e-07\n  ]")
        << u"Kim"_s;
    QTest::newRow("leading U+FEFF kept")
        << QByteArray("{\n  \"password_hash\": \"\\ufeffabc\",\n  \"engineer_name\": "
                      "\"\\ufeffKim\"\n}")
        << u"\uFEFFKim"_s;
    QTest::newRow("nested to the limit")
        << record_with("  \"deep\": " + nested_arrays(99, 1)) << u"Kim"_s; // and the object
}

// A usable file is written back byte for byte: every member, every integer whatever its size,
// every character of every string.
void ConfigTest::usable_files_round_trip() {
    QFETCH(QByteArray, content);
    write_bytes(config_path(), content);
    const ConfigRecord record = load_config();
    QTEST(text_member(record, "engineer_name"), "name");
    QVERIFY(record != default_config());
    save_config(record);
    QCOMPARE(read_bytes(config_path()), content);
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
    QTest::newRow("digest not text") << QByteArray(R"({"password_hash": 5})");
    QTest::newRow("nested past the limit") << QByteArray(R"({"password_hash": "abc", "deep": )") +
                                                  QByteArray(100, '[') + QByteArray(100, ']') + '}';
    QTest::newRow("nested 100,000 deep") << QByteArray(100'000, '[') + QByteArray(100'000, ']');
    QTest::newRow("object nested 100,000 deep")
        << QByteArray(R"({"password_hash": "abc", "engineer_name": "x", "deep": )") +
               QByteArray(100'000, '[') + QByteArray(100'000, ']') + '}';
}

void ConfigTest::unusable_files_give_the_default() {
    QFETCH(QByteArray, content);
    write_bytes(config_path(), content);
    QCOMPARE(load_config(), default_config());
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

// A configurator killed while it saves leaves config.json whole: the old record or the new.
// The child (this test run again) saves two records in turn until it is killed; what it makes
// besides, it makes in this test's folder, since a killed child removes nothing.
void ConfigTest::save_killed_at_any_moment() {
    ConfigRecord records[2] = {default_config(), default_config()};
    set_text_member(records[1], "engineer_name", QString(4000, u'n'));
    if (const QByteArray appdata = qgetenv("BRIVALO_TEST_SAVE_LOOP"); !appdata.isEmpty()) {
        qputenv("APPDATA", appdata);
        std::puts("saving");
        std::fflush(stdout);
        for (int i = 0;; ++i)
            save_config(records[i % 2]);
    }
    const QByteArray forms[2] = {serialize_config(records[0]), serialize_config(records[1])};
    const QString child_temp = _appdata->filePath(u"child-temp"_s);
    QVERIFY(QDir().mkpath(child_temp));
    int whole = 0;
    for (int run = 0; run < 20; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRIVALO_TEST_SAVE_LOOP"_s, _appdata->path());
        test::set_temp_dir(env, child_temp);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {u"save_killed_at_any_moment"_s});
        QByteArray said; // QtTest's own lines come first
        while (!said.contains("saving") && child.waitForReadyRead(60'000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("saving"), said.constData());
        QThread::usleep(QRandomGenerator::global()->bounded(20'000));
        child.kill();
        child.waitForFinished(-1);
        const QByteArray content = read_bytes(config_path());
        QVERIFY2(content.isEmpty() || content == forms[0] || content == forms[1],
                 content.left(80).constData());
        whole += !content.isEmpty();
    }
    QVERIFY(whole > 0); // the child did save before it was killed
}

void ConfigTest::failed_save_keeps_the_old_file_data() {
    QTest::addColumn<bool>("full_disk");
    QTest::addColumn<QString>("description");
    QTest::newRow("full file system") << true << u"No space left on device"_s;
    QTest::newRow("10-byte file-size limit") << false << u"File too large"_s;
}

// A save that cannot be written whole says why and keeps the old file, so the next start does
// not fall back to the default password.
void ConfigTest::failed_save_keeps_the_old_file() {
    QFETCH(bool, full_disk);
    const QString dir = test::limited_child({.tmpfs_bytes = full_disk ? 16384 : 0});
    if (dir.isEmpty())
        return;
    qputenv("APPDATA", QFile::encodeName(dir));
    const QByteArray old = R"({"password_hash": "old", "engineer_name": "Kim"})";
    write_bytes(config_path(), old);
    if (full_disk)
        test::fill_file_system(dir, 0);
    else
        test::limit_file_size(10);
    ConfigRecord record = load_config();
    set_text_member(record, "engineer_name", u"Ana"_s);
    QTEST(file_error_of([&] { save_config(record); }), "description");
    QCOMPARE(read_bytes(config_path()), old);
    QCOMPARE(QDir(config_dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"config.json"_s});
}

void ConfigTest::folder_that_cannot_be_created() {
    const QString blocker = _appdata->filePath(u"file"_s);
    write_bytes(blocker, "x");
    qputenv("APPDATA", QFile::encodeName(blocker));
    QVERIFY_THROWS_EXCEPTION(FileError, load_config());
    QVERIFY_THROWS_EXCEPTION(FileError, save_config(default_config()));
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
