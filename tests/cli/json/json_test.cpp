// brivalo-check's JSON document: every form of it follows the published schema, which ties the
// verdict to the differences, and real readers take it, and the JUnit report, back whole.

#include "core/utf8.h"
#include "support/check_program.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace brivalo::test;

class CliJsonTest : public brivalo::test::CheckLogs {
    Q_OBJECT

private slots:
    void reports_are_read_back_by_real_readers();
    void json_reports_follow_their_schema_data();
    void json_reports_follow_their_schema();
    void json_schema_ties_the_verdict_to_the_differences();
};

// The JSON document and the JUnit report as real readers take them: nlohmann and Python's
// junitparser, and xmllint for well-formed XML. Names, limits and paths hold what the formats
// must escape: quotes, backslashes, markup, control characters, U+2028 (in a file name, as it
// ends a log's line) and invalid UTF-8.
void CliJsonTest::reports_are_read_back_by_real_readers() {
    const QByteArray hostile_name = "V\"a\\t<&>]]>\x01\x1B\tz\x7F\xFF";
    const QByteArray hostile_limit = "{@LIM1|\"\\\x02<\x1F>|x}}"; // U+2028 would end its line
    write_bytes(path("hostile/golden.log"),
                "{@BLOCK|" + hostile_name + "|\n" + hostile_limit + "\n{@BLOCK|G|\n{@BLOCK|B|\n");
#ifdef Q_OS_WIN
    // Windows names take no control characters, quotes or backslashes.
    const QString log_name = u"run '1' \u2028 &.log"_s;
#else
    const QString log_name = u"run \"1\"\\ \u2028 \x1b&.log"_s;
#endif
    write_bytes(path("hostile/logs/") + log_name,
                "{@BLOCK|" + hostile_name + "|\r\n\r\n{@LIM1|y}}\r\n{@BLOCK|T|\r\n{@BLOCK|B|\r\n");
    const QString golden = path("hostile/golden.log");
    const QString report = path("hostile/report.xml");
    const auto result =
        run_process(check_program(), {u"--json"_s, u"--junit"_s, report, golden,
                                      path("hostile/logs"), golden, path("hostile/none.log")});
    QCOMPARE(result.exit_code, 2);
    VERIFY_JSON_REPORT(result.out);

    const auto document = nlohmann::json::parse(result.out.toStdString());
    const auto text = [](const nlohmann::json& value) {
        return QString::fromStdString(value.get<std::string>());
    };
    QCOMPARE(text(document["golden"]), golden);
    const auto& results = document["results"];
    QCOMPARE(results.size(), size_t(3));
    const QString log = QDir::toNativeSeparators(path("hostile/logs/") + log_name);
    QCOMPARE(text(results[0]["log"]), log);
    QCOMPARE(results[0]["verdict"].get<bool>(), false);
    const auto& differences = results[0]["differences"];
    QCOMPARE(differences.size(), size_t(3));
    QCOMPARE(differences[0]["kind"].get<std::string>(), "only_in_golden");
    QCOMPARE(text(differences[0]["block"]), u"G"_s);
    QCOMPARE(differences[0]["golden"]["line"].get<int>(), 3);
    QVERIFY(differences[0]["target"].is_null());
    QCOMPARE(differences[1]["kind"].get<std::string>(), "only_in_target");
    QVERIFY(differences[1]["golden"].is_null());
    QCOMPARE(differences[1]["target"]["line"].get<int>(), 4);
    QCOMPARE(differences[2]["kind"].get<std::string>(), "limit_differs");
    QCOMPARE(text(differences[2]["block"]), brivalo::decode_utf8(hostile_name));
    QCOMPARE(text(differences[2]["golden"]["limit"]), brivalo::decode_utf8(hostile_limit));
    QCOMPARE(differences[2]["golden"]["line"].get<int>(), 2);
    QCOMPARE(text(differences[2]["target"]["limit"]), u"{@LIM1|y}}"_s);
    QCOMPARE(differences[2]["target"]["line"].get<int>(), 3);
    QCOMPARE(results[1]["verdict"].get<bool>(), true);
    QCOMPARE(text(results[2]["target"]), path("hostile/none.log"));
    QVERIFY(text(results[2]["error"]).startsWith(u"Cannot read "_s));
    // U+2028 is escaped, so the document is also JavaScript.
    QVERIFY(!result.out.contains("\xE2\x80\xA8"));

#ifdef Q_OS_WIN
    QSKIP("the JUnit readers are Debian's");
#else
    const auto xmllint = run_process(u"xmllint"_s, {u"--noout"_s, report});
    QVERIFY2(xmllint.exit_code == 0, xmllint.err.constData());
    const QString read_back = uR"(import json, sys
from junitparser import JUnitXml, Failure, Error
suite = JUnitXml.fromfile(sys.argv[1])
cases = []
for case in suite:
    outcome = [{"kind": type(r).__name__, "message": r.message, "text": r.text} for r in case.result]
    cases.append({"name": case.name, "classname": case.classname, "result": outcome,
                  "file": case._elem.get("file"), "time": case.time})
print(json.dumps({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                  "errors": suite.errors, "cases": cases, "time": suite.time,
                  "timestamp": suite.timestamp}))
)"_s;
    const auto junit = run_process(u"/usr/bin/python3"_s, {u"-c"_s, read_back, report});
    QVERIFY2(junit.exit_code == 0, junit.err.constData());
    const auto suite = nlohmann::json::parse(junit.out.toStdString());
    QCOMPARE(suite["name"].get<std::string>(), "brivalo-check");
    QCOMPARE(suite["tests"].get<int>(), 3);
    QCOMPARE(suite["failures"].get<int>(), 1);
    QCOMPARE(suite["errors"].get<int>(), 1);
    // What CI servers show: the log of each case and the seconds it took, the suite's time and
    // when it ran.
    const auto started = QDateTime::fromString(text(suite["timestamp"]), Qt::ISODate);
    QVERIFY2(started.isValid() && qAbs(started.secsTo(QDateTime::currentDateTime())) < 60,
             suite["timestamp"].dump().c_str());
    QVERIFY(suite["time"].get<double>() >= 0 && suite["time"].get<double>() < 60);
    const auto& cases = suite["cases"];
    for (const auto& each : cases)
        QVERIFY(each["time"].get<double>() >= 0 && each["time"].get<double>() < 60);
    QCOMPARE(text(cases[1]["file"]), golden);
    QCOMPARE(text(cases[2]["file"]), path("hostile/none.log"));
    // Names in the one shown form, which holds no control character.
    const QString shown_log =
        u"$'%1/hostile/logs/run \"1\"\\\\ \\342\\200\\250 \\E&.log'"_s.arg(_dir.path());
    QCOMPARE(text(cases[0]["name"]), shown_log);
    QCOMPARE(text(cases[0]["file"]), shown_log);
    QCOMPARE(text(cases[0]["classname"]), u"golden.log"_s);
    QCOMPARE(text(cases[0]["result"][0]["kind"]), u"Failure"_s);
    QCOMPARE(text(cases[0]["result"][0]["message"]),
             u"Block only in the golden log: G (%1:3)"_s.arg(golden));
    const QStringList lines = text(cases[0]["result"][0]["text"]).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[2].startsWith(
                 u"Limit differs for block $'V\"a\\\\t<&>]]>\\001\\E\\tz\\177\ufffd':"_s),
             qPrintable(lines[2]));
    QVERIFY(cases[1]["result"].empty());
    QCOMPARE(text(cases[2]["name"]), path("hostile/none.log"));
    QCOMPARE(text(cases[2]["result"][0]["kind"]), u"Error"_s);
#endif
}

void CliJsonTest::json_reports_follow_their_schema_data() {
    QTest::addColumn<QStringList>("args");
    const QString golden = path("golden.log");
    QTest::newRow("true") << QStringList{golden, path("same.log")};
    QTest::newRow("every kind of difference") << QStringList{golden, path("differs.log")};
    QTest::newRow("errors") << QStringList{golden, path("none.log"), path("empty"), path("folder")};
    QTest::newRow("each") << QStringList{u"--each"_s, golden, path("folder"), path("same.log")};
    QTest::newRow("golden unreadable") << QStringList{path("none.log"), golden};
}

// Every form of the JSON report follows docs/brivalo-check.schema.json.
void CliJsonTest::json_reports_follow_their_schema() {
    QFETCH(QStringList, args);
    const auto result = run_process(check_program(), QStringList{u"--json"_s} + args);
    QVERIFY(!result.out.isEmpty());
    VERIFY_JSON_REPORT(result.out);
}

// The schema takes a verdict only with what it promises: true exactly when the differences are
// empty.
void CliJsonTest::json_schema_ties_the_verdict_to_the_differences() {
    BRIVALO_LINUX_ONLY("runs Debian's python3-jsonschema");
    const auto result = run_process(
        check_program(), {u"--json"_s, path("golden.log"), path("same.log"), path("differs.log")});
    VERIFY_JSON_REPORT(result.out);
    auto document = nlohmann::json::parse(result.out.toStdString());
    auto& results = document["results"];
    QVERIFY(results[0]["verdict"].get<bool>() && !results[1]["verdict"].get<bool>());
    for (const size_t flipped : {0, 1}) {
        auto changed = document;
        changed["results"][flipped]["verdict"] = !results[flipped]["verdict"].get<bool>();
        QVERIFY(!schema_problems(QByteArray::fromStdString(changed.dump())).isEmpty());
    }
}

QTEST_GUILESS_MAIN(CliJsonTest)
#include "json_test.moc"
