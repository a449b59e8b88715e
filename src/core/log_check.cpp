#include "core/log_check.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_file.h"
#include "core/log_scanner.h"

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
Read read_golden(const GoldenLog& golden, Lines lines) {
    return read_stage(CheckStage::ReadGolden, [&golden, lines] {
        if (const auto* bytes = std::get_if<QByteArrayView>(&golden))
            return extract_records_from_utf8(*bytes, lines);
        return extract_records_from_file(std::get<std::filesystem::path>(golden), lines);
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
Read read_target(const std::filesystem::path& target, Lines lines, CheckResult& result) {
    auto log = target_log(target);
    if (const auto* failure = std::get_if<CheckFailure>(&log))
        return *failure;
    result.target_log = std::get<std::filesystem::path>(std::move(log));
    return read_stage(CheckStage::ReadTarget, [&result, lines] {
        return extract_records_from_file(result.target_log, lines);
    });
}

void decide(const Golden& golden, LogRecords target, CheckOptions options, CheckResult& result) {
    result.verdict = compare(*golden.records, target);
    if (!options.differences || result.verdict)
        return;
    Q_ASSERT(golden.lines == Lines::Counted); // read with the same options
    // The differences point into both logs' records, which the result keeps with them; their
    // lines were counted as the records were read.
    result.compared = {golden.records, std::make_shared<const LogRecords>(std::move(target))};
    result.differences = find_differences(*result.compared.golden, *result.compared.target);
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

Checked<Golden> read_golden_log(const GoldenLog& golden, CheckOptions options) {
    Read read = read_golden(golden, options.lines());
    if (auto* failure = std::get_if<CheckFailure>(&read))
        return *failure;
    return Golden{std::make_shared<const LogRecords>(std::get<LogRecords>(std::move(read))),
                  options.lines()};
}

TargetRecords read_target_log(const std::filesystem::path& target, CheckOptions options) {
    TargetRecords read;
    read.lines = options.lines();
    Read records = read_target(target, read.lines, read.result);
    if (auto* failure = std::get_if<CheckFailure>(&records))
        read.result.failure = *failure;
    else
        read.records = std::get<LogRecords>(std::move(records));
    return read;
}

CheckResult decide_target(const Golden& golden, TargetRecords target, CheckOptions options) {
    Q_ASSERT(!options.differences || target.lines == Lines::Counted); // read with the same options
    if (target.records)
        decide(golden, *std::move(target.records), options, target.result);
    return std::move(target.result);
}

} // namespace brivalo
