// Decoding log bytes as text, as here and in the runner's Python, and the shown form of names
// and limits.

#include "core/log_scanner.h"
#include "core/native_path.h"
#include "core/utf8.h"
#include "core/verdict.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <filesystem>

using namespace Qt::StringLiterals;
using namespace brivalo;

class CoreDecodingTest : public QObject {
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void decoding_agrees_with_python();
    void shown_form_data();
    void shown_form();
    void shown_form_reads_back_in_bash();
};

void CoreDecodingTest::decoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("truncated sequence before ascii") << QByteArray("\xE2\x82\x41") << u"\uFFFDA"_s;
    QTest::newRow("truncated at the end") << QByteArray("a\xF0\x9F\x98") << u"a\uFFFD"_s;
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << u"\uFFFD\uFFFD"_s;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << u"\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("stray continuation") << QByteArray("\x80x") << u"\uFFFDx"_s;
    QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_s;
    QTest::newRow("two-byte character") << QByteArray("\xC3\xA9") << u"\u00e9"_s;
}

void CoreDecodingTest::decoding() {
    QFETCH(QByteArray, bytes);
    QTEST(decode_utf8(bytes), "text");
}

// Random byte strings rich in UTF-8 lead and continuation bytes, decoded here and by the
// machine's python3 exactly as the runner decodes, and in the surrogate-escaped form in which
// the runner is handed its folder: the two must agree on every one, and the escaped form must
// give its bytes back.
void CoreDecodingTest::decoding_agrees_with_python() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    static const uchar alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                     0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE,
                                     0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x0A};
    QRandomGenerator random(20261216);
    QList<QByteArray> samples;
    for (int i = 0; i < 3000; ++i) {
        QByteArray sample;
        const int length = random.bounded(1, 9);
        for (int j = 0; j < length; ++j)
            sample.append(char(alphabet[random.bounded(int(sizeof alphabet))]));
        samples.append(sample);
    }
    QByteArray input;
    for (const QByteArray& sample : samples)
        input += sample.toHex() + '\n';
    // Each line: the bytes decoded with replacement, and in the surrogate-escaped form of
    // exact paths (os.fsdecode), both as UTF-16.
    const auto python = brivalo::test::run_process(
        u"python3"_s,
        {u"-c"_s, u"import sys\n"
                  u"for line in sys.stdin:\n"
                  u"    data = bytes.fromhex(line.strip())\n"
                  u"    forms = (data.decode('utf-8', e) for e in ('replace', 'surrogateescape'))\n"
                  u"    print(*(f.encode('utf-16-be', 'surrogatepass').hex() for f in forms))\n"_s},
        input);
    QCOMPARE(python.exit_code, 0);
    const QList<QByteArray> expected = python.out.split('\n');
    const auto utf16_hex = [](const QString& text) {
        QByteArray utf16;
        for (QChar c : text)
            utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
        return utf16.toHex();
    };
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const QList<QByteArray> forms = expected[i].split(' ');
        QCOMPARE(forms.size(), 2);
        QVERIFY2(utf16_hex(decode_utf8(samples[i])) == forms[0], samples[i].toHex().constData());
        const QString escaped = decode_surrogate_escaped(samples[i]);
        QVERIFY2(utf16_hex(escaped) == forms[1], samples[i].toHex().constData());
        QVERIFY2(encode_surrogate_escaped(escaped) == samples[i], samples[i].toHex().constData());
    }
}

// The shown form quotes exactly the texts with a control character, with bytes that are not
// UTF-8 or that begin as a quoted form does, also where a byte it looks for first (0xC2, 0xE2)
// leads an ordinary character, and takes at most four bytes for one and the quotes.
void CoreDecodingTest::shown_form_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("VBAT_1") << QByteArray("VBAT_1");
    QTest::newRow("a backslash alone stays") << QByteArray("a\\x1b") << QByteArray("a\\x1b");
    QTest::newRow("ESC") << QByteArray("x\x1b") << QByteArray("$'x\\E'");
    QTest::newRow("C0 escapes the backslash")
        << QByteArray("a\\\x01") << QByteArray("$'a\\\\\\001'");
    QTest::newRow("named escapes")
        << QByteArray("\a\b\t\n\v\f\r") << QByteArray("$'\\a\\b\\t\\n\\v\\f\\r'");
    QTest::newRow("a quote inside") << QByteArray("it's\x01") << QByteArray("$'it\\'s\\001'");
    QTest::newRow("DEL") << QByteArray("\x7f") << QByteArray("$'\\177'");
    QTest::newRow("C1") << QByteArray("x\xc2\x9b") << QByteArray("$'x\\302\\233'");
    QTest::newRow("no-break space shares the lead of C1")
        << QByteArray("\xc2\xa0V") << QByteArray("\xc2\xa0V");
    QTest::newRow("line separator")
        << QByteArray("A\xe2\x80\xa8") << QByteArray("$'A\\342\\200\\250'");
    QTest::newRow("paragraph separator")
        << QByteArray("\xe2\x80\xa9") << QByteArray("$'\\342\\200\\251'");
    QTest::newRow("em dash shares their lead")
        << QByteArray("\xe2\x80\x94") << QByteArray("\xe2\x80\x94");
    QTest::newRow("a byte that is not UTF-8")
        << QByteArray("a\xff.log") << QByteArray("$'a\\377.log'");
    QTest::newRow("U+FFFD itself stays")
        << QByteArray("a\xef\xbf\xbd.log") << QByteArray("a\xef\xbf\xbd.log");
    QTest::newRow("ill-formed byte beside a control")
        << QByteArray("\xff\x1b") << QByteArray("$'\\377\\E'");
    QTest::newRow("lone lead at the end") << QByteArray("\x01\xe2") << QByteArray("$'\\001\\342'");
    QTest::newRow("begins as a quoted form") << QByteArray("$'x'") << QByteArray("$'$\\'x\\''");
    QTest::newRow("a dollar alone stays") << QByteArray("$x'") << QByteArray("$x'");
    QTest::newRow("every byte a control")
        << QByteArray(64, '\x1f') << "$'" + QByteArray("\\037").repeated(64) + "'";
}

// Whatever the bytes, bash reads the shown form back to exactly them, and a form shown as it is
// never begins as a quoted one: no two texts are shown alike.
void CoreDecodingTest::shown_form_reads_back_in_bash() {
    BRIVALO_LINUX_ONLY("runs bash");
    const QByteArray alphabet(
        "ab$'\\ \"\x01\x07\x1b\x7f\x80\xc2\x9b\xa0\xe2\x80\xa8\xef\xbf\xbd\xff");
    QList<QByteArray> texts;
    QByteArray script;
    for (int i = 0; i < 400; ++i) {
        QByteArray text;
        const int size = QRandomGenerator::global()->bounded(1, 9);
        for (int j = 0; j < size; ++j)
            text += alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))];
        QByteArray shown;
        append_shown(shown, text);
        if (shown == text)
            QVERIFY2(!text.startsWith("$'") && is_valid_utf8(text), text.toHex().constData());
        else
            QVERIFY2(shown.startsWith("$'") && shown.endsWith('\''), shown.constData());
        // A plain form is one word to the shell only where it holds no space or quote.
        script += "printf '%s\\0' " +
                  (shown == text ? "'" + QByteArray(text).replace("'", "'\\''") + "'" : shown) +
                  '\n';
        texts.append(text);
    }
    const auto bash = test::run_process(u"/bin/bash"_s, {u"-c"_s, QString::fromUtf8(script)});
    QCOMPARE(bash.err, QByteArray());
    QList<QByteArray> read = bash.out.split('\0');
    read.removeLast();
    QCOMPARE(read, texts);
}

void CoreDecodingTest::shown_form() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QByteArray out = "<";
    append_shown(out, text);
    QCOMPARE(out, "<" + shown);
    QVERIFY(shown.size() <= shown_size_bound(text.size()));
    if (is_valid_utf8(text))
        QCOMPARE(shown_text(QString::fromUtf8(text)), QString::fromUtf8(shown));
#ifndef Q_OS_WIN
    QCOMPARE(shown_text(exact_path_text(std::filesystem::path(text.toStdString()))).toUtf8(),
             shown);
#endif
    // In a description, the name and each limit in its own shown form, where the text stays
    // well-formed and on one line of a log (records hold text as it decodes).
    const QString decoded = decode_utf8(text);
    if (!is_valid_utf8(text) || std::any_of(decoded.begin(), decoded.end(),
                                            [](QChar c) { return is_line_boundary(c.unicode()); }))
        return;
    const QByteArray block = "{@BLOCK|" + text + "|\n{@LIM1|" + text;
    const LogRecords golden = extract_records_from_utf8(block + "}}");
    const LogRecords target = extract_records_from_utf8(block + "!}}");
    const QList<Difference> differences = find_differences(golden, target);
    QCOMPARE(differences.size(), 1);
    QByteArray golden_limit;
    append_shown(golden_limit, "{@LIM1|" + text + "}}");
    QByteArray target_limit;
    append_shown(target_limit, "{@LIM1|" + text + "!}}");
    QCOMPARE(describe(differences.first(), {u"g"_s, u"t"_s}, {.shown = true}),
             QString::fromUtf8("Limit differs for block " + shown + ": golden " + golden_limit +
                               " (g:2), target " + target_limit + " (t:2)"));
}

QTEST_GUILESS_MAIN(CoreDecodingTest)
#include "decoding_test.moc"
