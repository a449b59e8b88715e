#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace brivalo {

// Edits the engineer name and changes the password; the main window stores the results.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    SettingsDialog(QWidget* master, const QString& current_name, QString current_hash);

    // The trimmed name to apply, or absent.
    const std::optional<QString>& result_name() const { return _result_name; }
    // The new password digest to apply, or absent.
    const std::optional<QString>& result_hash() const { return _result_hash; }

    void reject() override; // Escape: Cancel

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _on_change_password();
    void _on_save();
    void _on_cancel();

    std::optional<QString> _result_name;
    std::optional<QString> _result_hash;
    QString _current_hash;
    QLineEdit* name_var = nullptr;
};

} // namespace brivalo
