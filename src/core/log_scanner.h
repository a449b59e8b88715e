#pragma once

#include "core/record_table.h"

#include <QByteArrayView>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brivalo {

// The text that makes a line a limit line: the first line holding it after a block line
// closes that block, with or without a limit record.
inline constexpr char LIM_TRIGGER[] = "{@LIM";

// A log's records, undecoded: what the verdict compares. The rules are those of
// extract_data_from_text (log_data.h), applied to the UTF-8 bytes without decoding them.
// Throws FileError when there is not enough memory for the records (not_enough_memory), and
// DataLimitError for a log beyond what they hold.
LogRecords extract_records_from_utf8(QByteArrayView bytes);
// Reads the file in pieces; throws FileError, also for what is not a regular file and when
// there is not enough memory for its records (not_enough_memory), and DataLimitError.
LogRecords extract_records_from_file(const std::filesystem::path& path);

// Where a log's records stand, by name position of its LogRecords, as editor lines: 1-based,
// where LF, CR LF and a lone CR each end a line (the other line boundaries of the extraction
// do not). 0 where a log that changed since its records were read no longer reaches.
struct RecordLines {
    std::vector<uint64_t> first;    // the name's first block record
    std::vector<uint64_t> deciding; // the limit record that counts, or else the last block record
};

// The lines where the records start (LogRecords::first_at and deciding_at), counted in a second
// pass over the bytes the records were extracted from, made only for a report. Throws
// FileError, also when there is not enough memory.
RecordLines find_record_lines(QByteArrayView bytes, const LogRecords& records);
RecordLines find_record_lines(const std::filesystem::path& path, const LogRecords& records);

} // namespace brivalo
