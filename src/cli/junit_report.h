#pragma once

#include "cli/report.h"
#include "core/file_io.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>

#include <filesystem>

namespace brivalo {

// brivalo-check --junit FILE: a JUnit XML report, one <testcase> a result (its log as name and
// file, the golden log's file name as classname, the seconds it took), in one <testsuite> named
// brivalo-check with the counts, the time and the timestamp. It is written to FILE's temporary
// as the results come and replaces FILE when finished; a report that is not finished leaves
// FILE as it was. XML 1.0 has no form for the control characters other than tab, LF and CR, so
// each is written as its picture from the Control Pictures block (U+0000 as U+2400, U+001B as
// U+241B), U+FFFE and U+FFFF as U+FFFD.
class JunitReport : public Report {
public:
    // Makes FILE's temporary, so that a report that cannot be written fails here, before
    // anything is decided; throws FileError. `golden` as given: the failures' positions name it
    // so, and its file name is the classname of every test case.
    JunitReport(const std::filesystem::path& file, const QString& golden);
    void add(const TargetResult& result) override;
    void finish() override; // throws FileError

private:
    QByteArray suite_tag() const;

    FileReplacement _file;
    QString _golden;
    QByteArray _golden_name;
    QDateTime _timestamp;
    QElapsedTimer _clock;
    qint64 _suite_tag_at = 0;
    qsizetype _tests = 0;
    qsizetype _failures = 0;
    qsizetype _errors = 0;
};

} // namespace brivalo
