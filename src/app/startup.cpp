#include "app/startup.h"

#include "access/login_dialog.h"
#include "app/brivalo_app.h"
#include "config/config_store.h"
#include "config/default_password.h"
#include "config/locations.h"
#include "core/file_error.h"
#include "look/prompts.h"
#include "look/theme.h"

#include <QApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace brivalo {

int run_configurator() {
    LoadedConfig loaded;
    try {
        loaded = load_config_noting_unusable();
    } catch (const FileError& error) {
        show_message(nullptr, MessageKind::Error,
                     u"Cannot open the configuration folder:\n%1\n%2"_s.arg(
                         QDir::toNativeSeparators(config_dir_path()), error.description()));
        return 1;
    }

    ConfigRecord& cfg = loaded.record;
    LoginOutcome login_outcome;
    {
        LoginDialog login(text_member(cfg, "password_hash"));
        login_outcome = login.run();
    } // the login window is gone before the main window exists
    if (!login_outcome.granted)
        return 0;
    if (login_outcome.reset_to_default) {
        set_text_member(cfg, "password_hash", qstr(DEFAULT_PASSWORD_HASH));
        try {
            save_config(cfg);
        } catch (const FileError&) {
            // The record in memory holds the default digest; the next save writes it.
        }
    }

    BrivaloApp app(std::move(cfg));
    if (loaded.unusable)
        app.report_unusable_config(QDir(config_dir_path()).filePath(qstr(CONFIG_FILENAME)));
    app.show();
    return QApplication::exec();
}

} // namespace brivalo
