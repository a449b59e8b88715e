#pragma once

// brivalo-check as its tests run it: the program, its output as text, the schema's word on its
// JSON document, and the logs that most of its tests decide.

#include "support/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>


namespace brivalo::test {

// Standard output or error as text: console lines on Windows end in CR LF.
inline QString output_text(const QByteArray& out) {
    QString text = QString::fromUtf8(out);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

// The problems that Debian's jsonschema finds in `document` against the published schema, one
// a line, or nothing. On Windows, where no such Python runs, nothing.
inline QString schema_problems(const QByteArray& document) {
#ifdef Q_OS_WIN
    Q_UNUSED(document);
    return {};
#else
    const QString validate = QStringLiteral(R"py(import json, sys
try:
    from jsonschema import Draft202012Validator
except ImportError:
    sys.exit("python3-jsonschema is missing (scripts/setup.sh installs it)")
schema = json.load(open(sys.argv[1], encoding="utf-8"))
Draft202012Validator.check_schema(schema)
document = json.loads(sys.stdin.buffer.read().decode("utf-8"))
for error in Draft202012Validator(schema).iter_errors(document):
    print(list(error.absolute_path), error.message)
)py");
    const auto result =
        run_process(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), validate,
                     QStringLiteral(BRIVALO_TESTS_DIR "/../docs/brivalo-check.schema.json")},
                    document);
    return QString::fromUtf8(result.out + result.err).trimmed();
#endif
}

#define VERIFY_JSON_REPORT(document)                                                               \
    do {                                                                                           \
        const QString problems = brivalo::test::schema_problems(document);                         \
        QVERIFY2(problems.isEmpty(), qPrintable(problems));                                        \
    } while (false)

// The logs in a folder of the test program's own, written before the first test: golden.log,
// same.log (which agrees with it), differs.log, folder/first.log (another copy), an empty
// folder, and latin1/, whose only file has a name that is not UTF-8. A test class derives from
// it; a program lists this header among its sources, for moc.
class CheckLogs : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase() {
        write_bytes(path("golden.log"), "{@BLOCK|A|\n{@LIM1|1|2}}\nnoise\n{@BLOCK|B|\n");
        write_bytes(path("same.log"),
                    "other\r\n{@BLOCK|B|\r\n{@BLOCK|A|x\r\n  {@LIM1|1|2}} tail\r\n");
        write_bytes(path("differs.log"), "{@BLOCK|A|\n{@LIM1|1|3}}\n{@BLOCK|C|\n");
        write_bytes(path("folder/first.log"), "{@BLOCK|A|\n{@LIM1|1|2}}\n{@BLOCK|B|\n");
        QDir().mkpath(path("empty"));
        // A folder whose only file has a name that is not UTF-8.
        QDir().mkpath(path("latin1"));
        write_native(QFile::encodeName(path("latin1")) + "/Messung_\xE4.log",
                     "{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|1|2}}\n");
    }

protected:
    TemporaryDir _dir; // it holds names that are not UTF-8
    QString path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
};

} // namespace brivalo::test
