// Finding the target log in its folder and reading a log: the system's errors, long paths,
// names that are not UTF-8, what is not a regular file, and not enough memory.

#include "core/file_io.h"
#include "core/log_check.h"
#include "core/log_data.h"
#include "core/log_file.h"
#include "core/log_scanner.h"
#include "core/native_path.h"
#include "support/limited_child.h"
#include "support/plain_rules.h"
#include "support/test_support.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

// find_log_file's answer as text, for comparing with Qt's paths.
std::optional<QString> found_log(const QString& directory) {
    const auto path = find_log_file(directory);
    return path ? std::optional(from_fs_path(*path)) : std::nullopt;
}

} // namespace

class CoreLogFileTest : public QObject {
    Q_OBJECT

private slots:
    void read_errors_carry_the_system_description();
    void find_log_file_rules();
    void find_log_file_uses_the_listing_order();
    void find_log_file_listing_error();
#ifdef Q_OS_WIN
    void find_log_file_passes_over_hidden_system_files_data();
    void find_log_file_passes_over_hidden_system_files();
#endif
    void paths_beyond_max_path();
    void name_that_is_not_utf8();
    void native_path_of_a_decoded_name();
    void only_regular_files_are_read_data();
    void only_regular_files_are_read();
    void not_enough_memory_to_read_data();
    void not_enough_memory_to_read();
};

void CoreLogFileTest::read_errors_carry_the_system_description() {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath(u"missing.txt"_s), dir.path()}) {
        const QString error = file_error_of([&] { extract_data_from_file(path); });
        QVERIFY2(error != u"no error"_s && !error.isEmpty(), qPrintable(path));
    }
}

void CoreLogFileTest::find_log_file_rules() {
    BRIVALO_LINUX_ONLY("QFile::link makes .lnk shortcuts on Windows, which are plain files");
    QTemporaryDir dir;
    const QDir root(dir.path());
    QCOMPARE(found_log(root.path()), std::nullopt); // empty
    root.mkdir(u"sub"_s);
    root.mkdir(u"sub2"_s);
    QCOMPARE(found_log(root.path()), std::nullopt); // only folders
    QFile::link(root.filePath(u"sub"_s), root.filePath(u"link-to-dir"_s));
    QFile::link(root.filePath(u"gone"_s), root.filePath(u"broken-link"_s));
    QCOMPARE(found_log(root.path()), std::nullopt); // links that are no files

    QTemporaryDir other;
    write_bytes(other.filePath(u"real.log"_s), "x");
    QFile::link(other.filePath(u"real.log"_s), root.filePath(u"link-to-file"_s));
    QCOMPARE(found_log(root.path()), root.filePath(u"link-to-file"_s));

    QTemporaryDir hidden;
    write_bytes(hidden.filePath(u".hidden"_s), "x");
    QCOMPARE(found_log(hidden.path()), hidden.filePath(u".hidden"_s));
}

// Several files: the first that the operating system lists wins, the same one the runner's
// os.scandir picks.
void CoreLogFileTest::find_log_file_uses_the_listing_order() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QTemporaryDir dir;
    for (const char* name : {"m.log", "a.log", "z.log", "b.txt", "0", "k.log"})
        write_bytes(dir.filePath(QString::fromLatin1(name)), "x");
    const auto python = brivalo::test::run_process(
        u"python3"_s, {u"-c"_s,
                       u"import os, sys\n"
                       u"print(next(e.path for e in os.scandir(sys.argv[1]) if e.is_file()))"_s,
                       dir.path()});
    QCOMPARE(found_log(dir.path()), QString::fromUtf8(python.out.trimmed()));
}

#ifdef Q_OS_WIN
// Explorer's desktop.ini and a share's Thumbs.db are hidden system files: no log file. Hidden
// alone or system alone is a log like any other.
void CoreLogFileTest::find_log_file_passes_over_hidden_system_files_data() {
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<bool>("log");
    QTest::newRow("normal") << uint(FILE_ATTRIBUTE_NORMAL) << true;
    QTest::newRow("hidden") << uint(FILE_ATTRIBUTE_HIDDEN) << true;
    QTest::newRow("system") << uint(FILE_ATTRIBUTE_SYSTEM) << true;
    QTest::newRow("hidden and system")
        << uint(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) << false;
    QTest::newRow("hidden, system, read-only, archive")
        << uint(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY |
                FILE_ATTRIBUTE_ARCHIVE)
        << false;
}

void CoreLogFileTest::find_log_file_passes_over_hidden_system_files() {
    QFETCH(uint, attributes);
    QFETCH(bool, log);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"desktop.ini"_s), "[.ShellClassInfo]\r\n");
    const std::wstring file =
        QDir::toNativeSeparators(dir.filePath(u"desktop.ini"_s)).toStdWString();
    QVERIFY(SetFileAttributesW(file.c_str(), attributes));
    const auto found = find_log_file(dir.path());
    QCOMPARE(found ? from_fs_path(found->filename()) : QString(),
             log ? u"desktop.ini"_s : QString());
    QVERIFY(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL)); // so that it can go
}
#endif

void CoreLogFileTest::find_log_file_listing_error() {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"plain"_s);
    write_bytes(file, "x");
    for (const QString& path : {file, dir.filePath(u"missing"_s)}) {
        const QString error = file_error_of([&] { find_log_file(path); });
        QVERIFY2(error != u"no error"_s && !error.isEmpty(), qPrintable(path));
    }
}

// Deep folders of test stations: a 300-character folder and its log beyond MAX_PATH (260) on
// Windows, given whole and relative to the working folder. Created, found, examined, read and
// written.
void CoreLogFileTest::paths_beyond_max_path() {
    QTemporaryDir dir;
    QString deep = u"deep-folder-of-a-test-station"_s;
    while (deep.size() < 300)
        deep += u"/deep-folder-of-a-test-station"_s;
    const QString folder = dir.filePath(deep);
    const QString log = folder + u"/the-only-log-of-this-folder.log"_s;
    make_directories(to_fs_path(folder));
    make_directories(to_fs_path(folder)); // once it exists, too
    QVERIFY(QFileInfo(folder).isDir());
    write_bytes(log, "{@BLOCK|A|\n{@LIM1|a}}\n");
    QVERIFY(folder.size() > 300 && log.size() > 330);

    QVERIFY(is_folder(to_fs_path(folder)));
    QVERIFY(!is_folder(to_fs_path(log)));
    const auto found = find_log_file(folder);
    QVERIFY(found);
    QCOMPARE(QDir::fromNativeSeparators(from_fs_path(*found)), log);
    QCOMPARE(names(extract_data_from_file(to_fs_path(log)).blocks), QStringList{u"A"_s});

    const auto restore = qScopeGuard([saved = QDir::currentPath()] { QDir::setCurrent(saved); });
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto relative = find_log_file(to_fs_path(deep));
    QVERIFY(relative);
    QCOMPARE(QDir(dir.path()).absoluteFilePath(QDir::fromNativeSeparators(from_fs_path(*relative))),
             log);

    // Last, as the folder then holds a second file.
    write_file_atomically(folder + u"/Quenmark.file"_s, "True");
    QCOMPARE(read_bytes(folder + u"/Quenmark.file"_s), QByteArray("True"));
}

// A first file named in Latin-1, as on many equipment shares: found and read by its own bytes.
void CoreLogFileTest::name_that_is_not_utf8() {
#ifdef Q_OS_WIN
    QSKIP("Linux only: file names there are bytes, on Windows they are UTF-16");
#else
    test::TemporaryDir dir;
    const std::filesystem::path name =
        std::filesystem::path(QFile::encodeName(dir.path()).toStdString()) / "Messung_\xE4.log";
    write_native(QByteArray::fromStdString(name.native()), "{@BLOCK|A|\n{@LIM1|a}}\n");
    const auto found = find_log_file(dir.path());
    QVERIFY(found);
    QCOMPARE(found->native(), name.native());
    QCOMPARE(names(extract_data_from_file(*found).blocks), QStringList{u"A"_s});
    QCOMPARE(display_path(*found), QDir::toNativeSeparators(dir.filePath(u"Messung_\uFFFD.log"_s)));
#endif
}

// Qt shows a name that is not UTF-8 with U+FFFD; the chooser's answer leads back to the
// folder as the system names it, and to its exact text in Python's form.
void CoreLogFileTest::native_path_of_a_decoded_name() {
    BRIVALO_LINUX_ONLY("file names there are bytes, on Windows they are UTF-16");
    TemporaryDir dir; // it holds a name that is not UTF-8
    const std::filesystem::path base = to_fs_path(dir.path());
    const std::filesystem::path folder = base / std::string("Messwerte_\xE4") / "logs";
    std::filesystem::create_directories(folder);
    const QString shown = from_fs_path(folder);
    QCOMPARE(shown, dir.path() + u"/Messwerte_\uFFFD/logs"_s);
    QCOMPARE(native_path(shown), folder);
    QCOMPARE(native_path(dir.path()), base); // names that are UTF-8 as they are
    const auto escaped = [](char16_t byte) { return QString(QChar(char16_t(0xDC00 + byte))); };
    QCOMPARE(exact_path_text(folder), dir.path() + u"/Messwerte_"_s + escaped(0xE4) + u"/logs"_s);
    QCOMPARE(exact_path_text(base / std::string("a\xE2\x82z\xC3\xA9")), // each bad byte alone
             dir.path() + u"/a"_s + escaped(0xE2) + escaped(0x82) + u"z\u00E9"_s);

    // Two names that read alike: neither is surely the one meant.
    std::filesystem::create_directory(base / std::string("Messwerte_\xFC"));
    QCOMPARE(native_path(shown), to_fs_path(shown));
}

// What is not a regular file is refused before it is opened: a FIFO would block, /dev/zero
// would never end.
void CoreLogFileTest::only_regular_files_are_read_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    static QTemporaryDir dir;
    // In the same words on Windows, which itself says only "Access denied.".
    QTest::newRow("folder") << dir.path() << u"Is a directory"_s;
#ifndef Q_OS_WIN // FIFOs, /dev/zero and the system's own words
    const QString fifo = dir.filePath(u"fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile::link(fifo, dir.filePath(u"link-to-fifo"_s));
    QTest::newRow("fifo") << fifo << u"Not a regular file"_s;
    QTest::newRow("link to a fifo") << dir.filePath(u"link-to-fifo"_s) << u"Not a regular file"_s;
    QTest::newRow("device") << u"/dev/zero"_s << u"Not a regular file"_s;
    QTest::newRow("missing") << dir.filePath(u"missing"_s) << u"No such file or directory"_s;
#endif
}

void CoreLogFileTest::only_regular_files_are_read() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QCOMPARE(file_error_of([&] { extract_data_from_file(path); }), error);
    QCOMPARE(file_error_of([&] { read_file_bytes(to_fs_path(path)); }), error);
}

void CoreLogFileTest::not_enough_memory_to_read_data() {
    QTest::addColumn<QString>("read");
    QTest::newRow("golden log") << u"bytes"_s;   // read whole, as Save holds the golden log
    QTest::newRow("target log") << u"records"_s; // extracted from the file
    QTest::newRow("golden log in memory") << u"records in memory"_s;
}

// A log too large for the memory left says so and names the file, for the message boxes; one
// in memory already says so as the check's failure.
void CoreLogFileTest::not_enough_memory_to_read() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
    BRIVALO_LINUX_ONLY("an address-space limit");
    QFETCH(QString, read);
    const QString dir = test::limited_child({});
    if (dir.isEmpty())
        return;
    const std::filesystem::path path = to_fs_path(QDir(dir).filePath(u"huge.log"_s));
    if (read == u"records in memory"_s) {
        // A block name larger than the memory left beside the log that holds it.
        QByteArray log = "{@BLOCK|" + QByteArray(300 << 20, 'n') + "|\n";
        test::limit_address_space(256 << 20);
        const Checked<Golden> golden = read_golden_log(QByteArrayView(log));
        const auto* failure = std::get_if<CheckFailure>(&golden);
        QVERIFY(failure);
        QCOMPARE(describe(*failure), u"Failed to parse Golden Log:\nNot enough memory"_s);
        return;
    }
    test::write_sparse_file(from_fs_path(path), qint64(1) << 30); // held whole: no line ends
    test::limit_address_space(256 << 20);
    const QString expected = u"Not enough memory to read "_s + display_path(path);
    if (read == u"bytes"_s)
        QCOMPARE(file_error_of([&] { read_file_bytes(path); }), expected);
    else
        QCOMPARE(file_error_of([&] { extract_records_from_file(path); }), expected);
}

QTEST_GUILESS_MAIN(CoreLogFileTest)
#include "log_file_test.moc"
