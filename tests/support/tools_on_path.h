#pragma once

// Programs that the build looks for on PATH, as the tests put them there.

#include "support/test_support.h"

#include <QDir>
#include <QString>

namespace brivalo::test {

#ifdef Q_OS_WIN
inline constexpr char EXE_SUFFIX[] = ".exe";
#else
inline constexpr char EXE_SUFFIX[] = "";
#endif

#ifdef Q_OS_WIN
// A batch file in `dir` that records its call, were it ever run.
inline void batch_tool(const QString& dir, const QString& name) {
    write_bytes(QDir(dir).filePath(name), "@echo off\r\necho %~n0 %*>>\"%~dp0calls\"\r\n");
}
#endif

} // namespace brivalo::test
