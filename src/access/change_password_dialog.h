#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include <optional>

class QGridLayout;
class QLineEdit;

namespace brivalo {

inline constexpr int MIN_PASSWORD_LENGTH = 6;

// Checks the current password and yields the digest of a new one; stores nothing itself.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT

public:
    ChangePasswordDialog(QWidget* master, QString current_hash);

    // The digest of the accepted new password; absent after Cancel or the close control.
    const std::optional<QString>& new_hash() const { return _new_hash; }

private:
    void _row(const QString& label, int row, const QString& key);
    void _on_ok();
    void _on_cancel();

    std::optional<QString> _new_hash;
    QString _current_hash;
    QMap<QString, QLineEdit*> entries; // "cur", "new", "cnf"
    QGridLayout* _grid = nullptr;
};

} // namespace brivalo
