// The configurator's start: the login, recovery, the configuration it reads and writes, and
// one that cannot be used.

#include "access/digest.h"
#include "access/login_dialog.h"
#include "app/brivalo_app.h"
#include "app/startup.h"
#include "config/config_store.h"
#include "config/default_password.h"
#include "support/app_fixture.h"

#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class AppStartupTest : public AppFixture {
    Q_OBJECT

private slots:
    void unusable_config_is_reported_data();
    void unusable_config_is_reported();
    void startup_data();
    void startup();
};

void AppStartupTest::unusable_config_is_reported_data() {
    // Rows run from a truncated document, to valid JSON without password_hash, to no file at all,
    // to a usable file with the default digest. Only the first two expect the report.
    QTest::addColumn<QByteArray>("stored"); // config.json before the start, or empty
    QTest::addColumn<bool>("reported");
    QTest::newRow("not JSON") << QByteArray("{\"password_hash\": ") << true;
    QTest::newRow("no digest") << QByteArray("{\"engineer_name\": \"Kai\"}") << true;
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("usable")
        << u"{\"password_hash\": \"%1\"}"_s.arg(qstr(DEFAULT_PASSWORD_HASH)).toUtf8() << false;
}

// After a login with an unusable config.json, the main window says once that it could not be
// read and that the default password applies, naming the file.
void AppStartupTest::unusable_config_is_reported() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, reported);
    // An empty row writes no file, so the start finds none.
    if (!stored.isEmpty())
        write_bytes(config_path(), stored);
    QString status;
    // Both handlers are queued before run_configurator starts the program. The login takes the
    // test password, and the main window handler reads the status line before closing the window.
    when_shown<LoginDialog>([](LoginDialog& login) {
        brivalo::test::type_into(login, QStringLiteral(BRIVALO_TEST_PASSWORD));
        QTest::keyClick(login.windowHandle(), Qt::Key_Return);
    });
    when_shown<BrivaloApp>([&status](BrivaloApp& app) {
        status = child<QLabel>(app, "lbl_status")->text();
        brivalo::test::close_through_window_system(app);
    });
    QCOMPARE(run_configurator(), 0);
    QCOMPARE(status, reported ? u"The configuration file %1 could not be read: the default "
                                u"password applies until it is changed."_s.arg(
                                    QDir::toNativeSeparators(config_path()))
                              : QString());
    // The report appears only on the status line, never as a message box.
    QVERIFY(_prompts->messages.isEmpty());
}

void AppStartupTest::startup_data() {
    QTest::addColumn<QString>("stored");    // config.json before the start, or empty
    // Each entry is typed into the focused field and followed by Return, except "escape", which
    // presses Escape, and "recover", which presses Ctrl+Shift+R.
    QTest::addColumn<QStringList>("typed"); // passwords; "escape" cancels
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("main_window");
    QTest::addColumn<QString>("stored_after");
    // The stored digest is that of "line-7". The reset text differs from the stored text only in
    // that digest, which becomes the default one, so recovery must keep the other fields and their
    // layout.
    const QString stored = u"{\n  \"password_hash\": \"%1\",\n  \"engineer_name\": \"Kai\",\n"
                           u"  \"site\": \"B7\"\n}"_s.arg(sha256_hex(u"line-7"_s));
    QString reset = stored;
    reset.replace(sha256_hex(u"line-7"_s), qstr(DEFAULT_PASSWORD_HASH));
    QTest::newRow("fresh install, default password")
        << QString() << QStringList{QStringLiteral(BRIVALO_TEST_PASSWORD)} << 0 << true
        << QString();
    // A successful login with the stored password leaves the file byte for byte as it was.
    QTest::newRow("normal login writes nothing")
        << stored << QStringList{u"line-7"_s} << 0 << true << stored;
    QTest::newRow("cancelled login") << stored << QStringList{u"escape"_s} << 0 << false << stored;
    QTest::newRow("recovery resets the digest")
        << stored << QStringList{u"a"_s,
                                 u"b"_s,
                                 u"c"_s,
                                 u"d"_s,
                                 u"e"_s,
                                 u"recover"_s,
                                 QStringLiteral(BRIVALO_TEST_PASSWORD)}
        << 0 << true << reset;
    // No password matches a digest that is not text; recovery replaces only the digest.
    QString not_text = stored;
    // An array now stands where the digest string was.
    not_text.replace(u'"' + sha256_hex(u"line-7"_s) + u'"', u"[\n    1e400\n  ]"_s);
    QString not_text_reset = not_text;
    not_text_reset.replace(u"[\n    1e400\n  ]"_s, u'"' + qstr(DEFAULT_PASSWORD_HASH) + u'"');
    // The test password and "line-7" are both refused here, because the digest is not text. Only
    // after recovery does the test password let the login through.
    QTest::newRow("digest not text, recovery")
        << not_text << QStringList{QStringLiteral(BRIVALO_TEST_PASSWORD),
                                   u"c"_s,
                                   u"line-7"_s,
                                   u"d"_s,
                                   u"e"_s,
                                   u"recover"_s,
                                   QStringLiteral(BRIVALO_TEST_PASSWORD)}
        << 0 << true << not_text_reset;
    // "blocked" marks the row where setup writes a file at appdata. Start then ends with status 1,
    // and no window is shown.
    QTest::newRow("configuration folder cannot be created")
        << u"blocked"_s << QStringList{} << 1 << false << QString();
}

void AppStartupTest::startup() {
    QFETCH(QString, stored);
    QFETCH(QStringList, typed);
    QFETCH(QString, stored_after);
    if (stored == u"blocked"_s) {
        // A plain file where the appdata folder belongs means appdata/Brivalo cannot be created
        // under it.
        write_bytes(_work->filePath(u"appdata"_s), "a file, not a folder");
    } else if (!stored.isEmpty()) {
        write_bytes(config_path(), stored.toUtf8());
    }
    bool saw_main_window = false;
    when_shown<LoginDialog>(
        [typed](LoginDialog& login) {
            // The main window must not be visible while the login is still open.
            QVERIFY(!brivalo::test::visible_window<BrivaloApp>());
            login.activateWindow();
            for (const QString& step : typed) {
                if (step == u"escape"_s) {
                    QTest::keyClick(&login, Qt::Key_Escape);
                } else if (step == u"recover"_s) {
                    QTest::keyClick(&login, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
                } else {
                    QTest::keyClicks(login.focusWidget(), step);
                    QTest::keyClick(&login, Qt::Key_Return);
                }
            }
        },
        3000);
    when_shown<BrivaloApp>(
        [&saw_main_window](BrivaloApp& app) {
            saw_main_window = true;
            QVERIFY(!brivalo::test::visible_window<LoginDialog>());
            brivalo::test::close_through_window_system(app);
        },
        3000);

    QTEST(run_configurator(), "status");
    QTest::qWait(50); // lets a poller that found nothing give up
    QTEST(saw_main_window, "main_window");
    // This row stops after checking the message, because no configuration file could exist to
    // compare.
    if (stored == u"blocked"_s) {
        const QString lead = u"Cannot open the configuration folder:\n"_s +
                             QDir::toNativeSeparators(_work->filePath(u"appdata/Brivalo"_s)) +
                             u'\n';
        QVERIFY2(_prompts->last_text().startsWith(lead), qPrintable(_prompts->last_text()));
        QVERIFY(_prompts->last_text().size() > lead.size()); // the system's description
        return;
    }
    // The comparison is on exact text, so any rewrite that changes formatting or field order fails
    // the rows that expect the stored text unchanged.
    QCOMPARE(QString::fromUtf8(read_bytes(config_path())), stored_after);
}

QTEST_MAIN(AppStartupTest)
#include "startup_test.moc"
