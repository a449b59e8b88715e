#include "core/log_check.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_file.h"
#include "core/log_scanner.h"

#include <future>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// A stage's records, or its failure.
using Read = Checked<LogRecords>;

// The records that `extract()` gives, or the stage's failure with the system's description or
// the limit of the data that the log goes beyond.
template <class Extract> Read read_stage(CheckStage stage, const Extract& extract) {
    try {
        return extract();
    } catch (const FileError& error) {
        return CheckFailure{stage, error.description()};
    } catch (const DataLimitError& error) {
        return CheckFailure{stage, error.message()};
    }
}

// A golden log in memory fails only in extraction (a record beyond 4 GiB, no memory), a file
// also as it is read.
Read read_golden(const GoldenLog& golden) {
    return read_stage(CheckStage::ReadGolden, [&golden] {
        if (const auto* bytes = std::get_if<QByteArrayView>(&golden))
            return extract_records_from_utf8(*bytes);
        return extract_records_from_file(std::get<std::filesystem::path>(golden));
    });
}

// `target` itself, or the first regular file of the folder `target`.
Checked<std::filesystem::path> target_log(const std::filesystem::path& target) {
    if (!is_folder(target))
        return target;
    try {
        if (auto found = find_log_file(target))
            return *std::move(found);
        return CheckFailure{CheckStage::NoTargetLog, display_path(target)};
    } catch (const FileError& error) {
        return CheckFailure{CheckStage::ListTargetFolder, error.description()};
    }
}

// The target log chosen and read; result.target_log is set once it is known.
Read read_target(const std::filesystem::path& target, CheckResult& result) {
    auto log = target_log(target);
    if (const auto* failure = std::get_if<CheckFailure>(&log))
        return *failure;
    result.target_log = std::get<std::filesystem::path>(std::move(log));
    return read_stage(CheckStage::ReadTarget,
                      [&result] { return extract_records_from_file(result.target_log); });
}

// The lines of a log's records, or none when it can no longer be read: a report then shows
// its differences without positions.
template <class Source> RecordLines lines_or_none(const Source& source, const LogRecords& records) {
    try {
        return find_record_lines(source, records);
    } catch (const FileError&) {
        return {};
    }
}

Golden make_golden(const GoldenLog& source, LogRecords extracted) {
    auto records = std::make_shared<const LogRecords>(std::move(extracted));
    // Deferred: the first report runs it, on its own thread, and every other one waits for it.
    auto lines = std::async(std::launch::deferred, [source, records] {
        return std::visit([&](const auto& log) { return lines_or_none(log, *records); }, source);
    });
    return {source, std::move(records), lines.share()};
}

void decide(const Golden& golden, LogRecords target, CheckOptions options, CheckResult& result) {
    result.verdict = compare(*golden.records, target);
    if (options.reference)
        result.reference = to_log_data(*golden.records);
    if (!options.differences || result.verdict)
        return;
    // The differences point into both logs' records, which the result keeps with them.
    result.compared = {golden.records, std::make_shared<const LogRecords>(std::move(target))};
    const LogRecords& records = *result.compared.target;
    // Both logs are read again for the lines; a large target beside the golden log, as the
    // first reading did, while a small one is not worth a thread.
    std::error_code unknown;
    const bool beside =
        std::filesystem::file_size(result.target_log, unknown) >= (4 << 20) && !unknown;
    auto target_lines = std::async(beside ? std::launch::async : std::launch::deferred,
                                   [&] { return lines_or_none(result.target_log, records); });
    const std::shared_future<RecordLines> golden_lines = golden.lines;
    const RecordLines& gold = golden_lines.get();
    result.differences = find_differences(*golden.records, records, gold, target_lines.get());
}

} // namespace

QString describe(const CheckFailure& failure) {
    const auto lead_in = [&] {
        switch (failure.stage) {
        case CheckStage::ReadGolden:
            return u"Failed to parse Golden Log:"_s;
        case CheckStage::ListTargetFolder:
            return u"Failed to list target folder:"_s;
        case CheckStage::NoTargetLog:
            return u"No log file found in:"_s;
        case CheckStage::ReadTarget:
            break;
        }
        return u"Failed to read target log:"_s;
    };
    return lead_in() + u'\n' + failure.description;
}

Checked<Golden> read_golden_log(const GoldenLog& golden) {
    Read read = read_golden(golden);
    if (auto* failure = std::get_if<CheckFailure>(&read))
        return *failure;
    return make_golden(golden, std::get<LogRecords>(std::move(read)));
}

TargetRecords read_target_log(const std::filesystem::path& target) {
    TargetRecords read;
    Read records = read_target(target, read.result);
    if (auto* failure = std::get_if<CheckFailure>(&records))
        read.result.failure = *failure;
    else
        read.records = std::get<LogRecords>(std::move(records));
    return read;
}

CheckResult decide_target(const Golden& golden, TargetRecords target, CheckOptions options) {
    if (target.records)
        decide(golden, *std::move(target.records), options, target.result);
    return std::move(target.result);
}

CheckResult check_against_golden(const GoldenLog& golden, const std::filesystem::path& target,
                                 CheckOptions options) {
    // A golden log in memory is extracted first; a golden file is read beside the target.
    std::future<Read> golden_read;
    std::optional<Read> golden_records;
    if (std::holds_alternative<QByteArrayView>(golden))
        golden_records = read_golden(golden);
    else
        golden_read = std::async(std::launch::async, read_golden, std::cref(golden));

    CheckResult result;
    std::optional<Read> target_records;
    if (!golden_records || std::holds_alternative<LogRecords>(*golden_records))
        target_records = read_target(target, result);
    if (!golden_records)
        golden_records = golden_read.get();

    // The golden log's failure first, as if the two were read in turn.
    for (const std::optional<Read>* read : {&golden_records, &target_records}) {
        if (const auto* failure = std::get_if<CheckFailure>(&**read)) {
            result.failure = *failure;
            return result;
        }
    }
    const Golden gold = make_golden(golden, std::get<LogRecords>(std::move(*golden_records)));
    decide(gold, std::get<LogRecords>(std::move(*target_records)), options, result);
    return result;
}

} // namespace brivalo
