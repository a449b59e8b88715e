// brivalo-check: the configurator's comparison for scripts and the test line.

#include "cli/arguments.h"
#include "cli/check_command.h"
#include "cli/console.h"
#include "core/file_size_signal.h"
#include "core/qstr.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    const bool output_closed = brivalo::prepare_standard_streams();
    brivalo::ignore_file_size_signal(); // the output may go to a file
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"brivalo-check"_s);
    QCoreApplication::setApplicationVersion(brivalo::qstr(BRIVALO_VERSION));
    int status = brivalo::run_check_command(brivalo::exact_arguments(argc, argv));
    brivalo::Output& out = brivalo::standard_output();
    if (output_closed || !out.flush()) {
        // The reports are written by now; what was decided stands in them.
        if (out.reader_gone())
            brivalo::end_as_the_pipe_closed();
        brivalo::standard_error().write_line(
            u"brivalo-check: Cannot write the output: "_s +
            (output_closed ? u"standard output is closed"_s : out.error()));
        status = brivalo::EXIT_BAD_INPUT;
    }
    brivalo::standard_error().flush();
    return status;
}
