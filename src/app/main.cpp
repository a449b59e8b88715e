// The Brivalo configurator. It takes no command-line arguments.

#include "app/startup.h"
#include "core/file_size_signal.h"
#include "look/theme.h"

#include <QApplication>

int main(int argc, char** argv) {
    brivalo::ignore_file_size_signal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(brivalo::qstr(brivalo::APP_TITLE));
    brivalo::apply_theme(app);
    return brivalo::run_configurator();
}
