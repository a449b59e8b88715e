// The Brivalo configurator. It takes no command-line arguments.

#include "app/startup.h"
#include "look/theme.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(brivalo::qstr(brivalo::APP_TITLE));
    brivalo::apply_theme(app);
    return brivalo::run_configurator();
}
