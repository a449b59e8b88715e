#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brivalo {

inline constexpr int MAX_PASSWORD_ATTEMPTS = 5;
inline constexpr char RECOVERY_SHORTCUT_HINT[] = "Locked. Press Ctrl+Shift+R for recovery.";
inline constexpr int RECOVERY_FAILED_CLOSE_MS = 1500;

// What the login ended with: whether access is granted, and whether recovery reset the password
// to the default (only ever together with `granted`).
struct LoginOutcome {
    bool granted = false;
    bool reset_to_default = false;
};

// The password prompt before the main window: counts failures, locks after five, and then
// offers recovery (Ctrl+Shift+R), in which only the default password opens the gate.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoginDialog(QString password_hash);

    // Runs the window until it closes.
    LoginOutcome run();

    bool granted() const { return _granted; }
    bool reset_to_default() const { return _reset_to_default; }

    void reject() override; // Escape and the window's close control

private:
    void _build_ui();
    void _on_submit();
    void _on_recovery_shortcut();
    void _on_cancel();
    void _set_status(const QString& text, const char* color);
    void _set_input_enabled(bool enabled);

    QString _password_hash;
    bool _granted = false;
    bool _reset_to_default = false;
    int _attempts = 0;
    bool _locked = false;
    bool _recovery = false;
    QPixmap _logo_img;
    QLineEdit* entry = nullptr;
    QPushButton* btn_login = nullptr;
    QLabel* lbl_status = nullptr;
};

} // namespace brivalo
