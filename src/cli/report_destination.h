#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

namespace brivalo {

// Where a report goes, resolved once, before anything is decided: an open stream, written
// whole at the end, or the file that its replacement replaces (links followed as the write
// follows them), which is then written to as it was checked.
struct ReportDestination {
    std::filesystem::path given; // FILE as given
    std::optional<int> stream;   // the open descriptor FILE names ("-": standard output)
    std::filesystem::path file;  // else the file replaced, absolute
    bool is_standard_output() const { return stream == 1; }
};

// What a report must not touch: the golden log, the targets (log files or folders read for
// logs), as given and as the user reads them.
struct ReportInputs {
    std::filesystem::path golden;
    std::vector<std::filesystem::path> targets;
    QStringList targets_shown;
};

// The one rule for where a report may go, judged on what its write will touch: the file at the
// end of every link, every temporary the write makes beside it and every leftover it removes
// there, or the file an open stream is on. None of them may be an input, and none may lie in a
// target folder (where the next run would take it for a log); what is not a regular file is
// never replaced. Gives the destination, or why the report cannot go there.
std::variant<ReportDestination, QString> report_destination(const std::filesystem::path& report,
                                                            const ReportInputs& inputs);

} // namespace brivalo
