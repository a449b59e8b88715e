#include "access/login_dialog.h"

#include "access/digest.h"
#include "config/default_password.h"
#include "look/accessibility.h"
#include "look/screen_fit.h"
#include "look/status_line.h"
#include "look/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace brivalo {

LoginDialog::LoginDialog(QString password_hash) : _password_hash(std::move(password_hash)) {
    _build_ui();
}

void LoginDialog::_build_ui() {
    setWindowTitle(qstr(APP_TITLE));
    setFixedSize(380, 420);
    apply_window_icon();
    keep_on_screen(this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    _logo_img = add_logo(stack, this, 120, 18);
    add_to_stack(stack, make_label(qstr(APP_TITLE), H1_FONT, QIRO_DEEP_BLUE, this), 4, 0);
    auto* heading = make_label(u"Authentication required"_s, LBL_FONT, TEXT_DIM, this);
    add_to_stack(stack, heading, 0, 12);
    setAccessibleDescription(heading->text()); // what a reader says with the window's title
    auto* label = make_label(u"Password:"_s, LBL_FONT, QIRO_DEEP_BLUE, this);
    add_to_stack(stack, label, 0, 0);

    entry = make_entry(24, 4, true, this, LOGIN_ENTRY_FONT);
    entry->setObjectName(u"entry"_s);
    entry->setAlignment(Qt::AlignCenter);
    name_after_label(entry, label);
    add_to_stack(stack, entry, 4, 8);

    btn_login = make_button(u"Login"_s, ButtonLook::Primary, 16, 1, this);
    btn_login->setObjectName(u"btn_login"_s);
    connect(btn_login, &QPushButton::clicked, this, &LoginDialog::_on_submit);
    add_to_stack(stack, btn_login, 2, 6);

    lbl_status = make_status_label(LBL_FONT, ERROR_RED, 320, this);
    add_to_stack(stack, lbl_status, 2, 0);

    stack->addStretch();
    auto* footer = make_label(qstr(FOOTER_TEXT), FOOTER_FONT, QIRO_DEEP_BLUE, this);
    make_footer(footer);
    add_to_stack(stack, footer, 0, 10);

    // Window-wide keys: Return reaches submit even while the entry and the button are disabled.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &LoginDialog::_on_submit);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this),
            &QShortcut::activated, this, &LoginDialog::_on_recovery_shortcut);
    entry->setFocus();
}

LoginOutcome LoginDialog::run() {
    exec();
    return {_granted, _reset_to_default};
}

void LoginDialog::reject() {
    _on_cancel();
}

void LoginDialog::_on_submit() {
    const QString digest = sha256_hex(entry->text());
    if (_recovery) {
        if (digest == qstr(DEFAULT_PASSWORD_HASH)) {
            _granted = true;
            _reset_to_default = true;
            accept();
            return;
        }
        lbl_status->setText(u"Recovery failed."_s); // in the colour it has
        announce_status(lbl_status);
        _set_input_enabled(false);
        QTimer::singleShot(RECOVERY_FAILED_CLOSE_MS, this, &LoginDialog::_on_cancel);
        return;
    }
    if (digest == _password_hash) {
        _granted = true;
        accept();
        return;
    }
    ++_attempts;
    entry->clear();
    const int remaining = MAX_PASSWORD_ATTEMPTS - _attempts;
    if (remaining > 0) {
        _set_status(u"Incorrect password. %1 attempt(s) remaining."_s.arg(remaining), ERROR_RED);
        entry->setFocus(); // after Tab and Space on Login, the next try is typed at once
        return;
    }
    _locked = true;
    _set_input_enabled(false);
    _set_status(qstr(RECOVERY_SHORTCUT_HINT), QIRO_DEEP_BLUE);
}

void LoginDialog::_on_recovery_shortcut() {
    if (!_locked || _recovery)
        return;
    _recovery = true;
    _set_input_enabled(true);
    entry->clear();
    entry->setFocus();
    _set_status(u"Recovery mode: enter the default password."_s, QIRO_DEEP_BLUE);
}

void LoginDialog::_on_cancel() {
    _granted = false;
    _reset_to_default = false;
    QDialog::reject();
}

void LoginDialog::_set_status(const QString& text, const char* color) {
    show_status(lbl_status, text, color);
}

void LoginDialog::_set_input_enabled(bool enabled) {
    entry->setEnabled(enabled);
    btn_login->setEnabled(enabled);
}

} // namespace brivalo
