#pragma once

#include "core/record_table.h"

#include <QByteArrayView>

#include <cstdint>
#include <filesystem>

namespace brivalo {

// The text that makes a line a limit line: the first line holding it after a block line
// closes that block, with or without a limit record.
inline constexpr char LIM_TRIGGER[] = "{@LIM";

// Whether a reading counts the editor line of each record (LogRecords::first_line and
// deciding_line), which only the differences of a False verdict show. Uncounted, every line is
// 0 and the search between the records looks for records alone.
enum class Lines { Counted, Uncounted };

// A log's records, undecoded: what the verdict compares, with the editor line of each record
// counted in the same reading. The rules are those of extract_data_from_text (log_data.h),
// applied to the UTF-8 bytes without decoding them. Throws FileError when there is not enough
// memory for the records (not_enough_memory), and DataLimitError for a log beyond what they
// hold.
LogRecords extract_records_from_utf8(QByteArrayView bytes, Lines lines = Lines::Counted);
// Reads the file in pieces; throws FileError, also for what is not a regular file and when
// there is not enough memory for its records (not_enough_memory), and DataLimitError.
LogRecords extract_records_from_file(const std::filesystem::path& path,
                                     Lines lines = Lines::Counted);

} // namespace brivalo
