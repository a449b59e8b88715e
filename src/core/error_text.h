#pragma once

#include <QString>

namespace brivalo {

// The text of the exception being handled, for the outermost boundary of a thread or a
// program, where anything may arrive: a FileError's description, a DataLimitError's message,
// not_enough_memory() for std::bad_alloc, what() of any other std::exception. Call it only
// inside a catch block.
QString current_error_text();

} // namespace brivalo
