#pragma once

#include <QStringList>

namespace brivalo {

inline constexpr int EXIT_TRUE = 0;
inline constexpr int EXIT_FALSE = 1;
inline constexpr int EXIT_BAD_INPUT = 2;

// brivalo-check with `arguments` as exact_arguments gives them, the program first: checks,
// prints and writes its reports; returns the exit status.
int run_check_command(const QStringList& arguments);

} // namespace brivalo
