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
using Read = std::variant<LogRecords, CheckFailure>;

// A golden log in memory fails only in extraction (a record beyond 4 GiB, no memory); a file
// fails with the system's description.
Read read_golden(const GoldenLog& golden) {
    if (const auto* bytes = std::get_if<QByteArrayView>(&golden)) {
        try {
            return extract_records_from_utf8(*bytes);
        } catch (const std::exception& error) {
            return CheckFailure{CheckStage::ReadGolden, QString::fromUtf8(error.what())};
        }
    }
    try {
        return extract_records_from_file(std::get<std::filesystem::path>(golden));
    } catch (const FileError& error) {
        return CheckFailure{CheckStage::ReadGolden, error.description()};
    }
}

// `target` itself, or the first regular file of the folder `target`.
std::variant<std::filesystem::path, CheckFailure> target_log(const std::filesystem::path& target) {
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

Read read_target(const std::filesystem::path& log) {
    try {
        return extract_records_from_file(log);
    } catch (const FileError& error) {
        return CheckFailure{CheckStage::ReadTarget, error.description()};
    }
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
    if (!golden_records || std::holds_alternative<LogRecords>(*golden_records)) {
        auto log = target_log(target);
        if (auto* path = std::get_if<std::filesystem::path>(&log)) {
            result.target_log = *path;
            target_records = read_target(*path);
        } else {
            target_records = std::get<CheckFailure>(log);
        }
    }
    if (!golden_records)
        golden_records = golden_read.get();

    // The golden log's failure first, as if the two were read in turn.
    for (const std::optional<Read>* read : {&golden_records, &target_records}) {
        if (const auto* failure = std::get_if<CheckFailure>(&**read)) {
            result.failure = *failure;
            return result;
        }
    }
    const auto& gold = std::get<LogRecords>(*golden_records);
    const auto& other = std::get<LogRecords>(*target_records);
    result.verdict = compare(gold, other);
    // The golden log is decoded once, for the runner's source and the differences alike.
    const bool list = options.differences && !result.verdict;
    LogData reference;
    if (options.reference || list)
        reference = to_log_data(gold);
    if (list)
        result.differences = find_differences(reference, to_log_data(other));
    if (options.reference)
        result.reference = std::move(reference);
    return result;
}

} // namespace brivalo
