#include "core/error_text.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/record_table.h"

#include <exception>
#include <new>

using namespace Qt::StringLiterals;

namespace brivalo {

QString current_error_text() {
    try {
        throw;
    } catch (const FileError& error) {
        return error.description();
    } catch (const DataLimitError& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return not_enough_memory();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

} // namespace brivalo
