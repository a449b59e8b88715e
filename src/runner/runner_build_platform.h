#pragma once

#include <QString>

namespace brivalo {

// What the runner build asks of its platform half (runner_build_posix.cpp,
// runner_build_windows.cpp).

// How a packager that did not exit by itself ended, from QProcess's exit code: the signal
// number on POSIX, the exception code (such as 0xC0000005) on Windows.
QString crash_text(int code);

} // namespace brivalo
