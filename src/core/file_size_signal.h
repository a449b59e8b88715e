#pragma once

namespace brivalo {

// Under a file-size limit (RLIMIT_FSIZE), a write past the limit raises SIGXFSZ, which ends
// the process without a word. Every program that writes files calls this once at start-up:
// such a write then fails with "File too large" and is reported like any other write error.
// Nothing to do where there are no such limits (Windows).
void ignore_file_size_signal();

} // namespace brivalo
