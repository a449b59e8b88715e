#pragma once

#include "cli/console.h"
#include "cli/report.h"

namespace brivalo {

// The text on standard output. One target alone prints its verdict as the configurator writes
// it (True or False); several, or --each, print a line each: the verdict or Error, a tab, the
// log. With `explain` each verdict is followed by its differences, one a line, each led by its
// position (FILE:LINE: message), as compilers print theirs. Names, limits and paths are shown
// in their escaped form where they hold control characters, so each result and each difference
// is one line. Why a target could not be decided goes to standard error.
class TextReport : public Report {
public:
    TextReport(Output& out, Output& err, const QString& golden, bool listing, bool explain);
    void add(const TargetResult& result) override;
    void finish() override {}

private:
    Output& _out;
    Output& _err;
    QString _golden;
    bool _listing;
    bool _explain;
};

} // namespace brivalo
