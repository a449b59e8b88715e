#pragma once

#include "cli/report.h"
#include "cli/report_destination.h"
#include "core/file_io.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>

#include <filesystem>
#include <optional>

namespace brivalo {

// brivalo-check --junit FILE: a JUnit XML report, one <testcase> a result (its log as name and,
// but in the strict form, as file; the golden log's file name as classname; the seconds it
// took), in one <testsuite> named brivalo-check with the counts, the time and the timestamp.
// A report to a file is written to its temporary as the results come and replaces the file
// when finished; one that is not finished leaves the file as it was. A report to a stream is
// held until it is finished and then written whole (a pipe has no room to fill in later).
// Names, limits and paths are in their shown form (append_shown), so no two cases share a name.
// XML 1.0 has no form for the control characters other than tab, LF and CR, so each one left
// (in the system's messages) is written as its picture from the Control Pictures block (U+001B
// as U+241B), U+FFFE and U+FFFF as U+FFFD.
class JunitReport : public Report {
public:
    // The strict form leaves `file` off <testcase>, as the strictest readers' schemas ask.
    enum class Form { WithFile, Strict };

    // Makes the file's temporary, so that a report that cannot be written fails here, before
    // anything is decided; throws FileError. `golden` as given: the failures' positions name it
    // so, and its file name is the classname of every test case.
    JunitReport(const ReportDestination& destination, const QString& golden, Form form);
    // A write that fails stops the report; finish() then says why.
    void add(const TargetResult& result) override;
    void finish() override; // throws FileError
    bool on_standard_output() const { return _stream == 1; }

private:
    QByteArray suite_tag() const;
    void write(QByteArrayView bytes);
    void write_stream();

    std::optional<FileReplacement> _file;
    std::optional<int> _stream;
    QByteArray _held; // what goes to the stream
    std::optional<QString> _failure;
    QString _golden;
    QByteArray _golden_name;
    Form _form;
    QDateTime _timestamp;
    QElapsedTimer _clock;
    qint64 _suite_tag_at = 0;
    qsizetype _tests = 0;
    qsizetype _failures = 0;
    qsizetype _errors = 0;
};

} // namespace brivalo
