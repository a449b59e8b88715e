#pragma once

#include "cli/target_result.h"

#include <QByteArray>

namespace brivalo {

// brivalo-check --junit FILE: a JUnit XML report, one <testcase> a result, in a <testsuite>
// named brivalo-check. XML 1.0 has no form for the control characters other than tab, LF and
// CR, so each is written as its picture from the Control Pictures block (U+0000 as U+2400,
// U+001B as U+241B), U+FFFE and U+FFFF as U+FFFD.
class JunitReport {
public:
    // `golden` as given: the failures' positions name it so, and its file name is the
    // classname of every test case.
    explicit JunitReport(const QString& golden);
    void add(const TargetResult& result);
    QByteArray document() const;

private:
    QString _golden;
    QString _golden_name;
    QByteArray _cases;
    qsizetype _tests = 0;
    qsizetype _failures = 0;
    qsizetype _errors = 0;
};

} // namespace brivalo
