#include "access/change_password_dialog.h"

#include "access/digest.h"
#include "look/accessibility.h"
#include "look/prompts.h"
#include "look/screen_fit.h"
#include "look/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace brivalo {

ChangePasswordDialog::ChangePasswordDialog(QWidget* master, QString current_hash)
    : QDialog(master), _current_hash(std::move(current_hash)) {
    setWindowTitle(u"Change Password"_s);
    setModal(true);
    keep_on_screen(this);

    _grid = new QGridLayout(this);
    _grid->setSizeConstraint(QLayout::SetFixedSize); // not resizable
    _grid->setContentsMargins(14, 0, 14, 0);
    _grid->setHorizontalSpacing(28); // 14 pixels on each side of both cells
    _grid->setVerticalSpacing(8);    // 4 pixels above and below every row
    auto* heading = make_label(u"Change Password"_s, H2_FONT, QIRO_DEEP_BLUE, this);
    heading->setContentsMargins(0, 14, 0, 4);
    _grid->addWidget(heading, 0, 0, 1, 2, Qt::AlignHCenter);
    _row(u"Current password:"_s, 1, u"cur"_s);
    _row(u"New password:"_s, 2, u"new"_s);
    _row(u"Confirm new:"_s, 3, u"cnf"_s);

    QWidget* buttons = make_button_row(this, {u"OK"_s, "btn_ok", [this] { _on_ok(); }},
                                       {u"Cancel"_s, "btn_cancel", [this] { _on_cancel(); }});
    _grid->addWidget(buttons, 4, 0, 1, 2, Qt::AlignHCenter);
    entries.value(u"cur"_s)->setFocus();
}

void ChangePasswordDialog::_row(const QString& label, int row, const QString& key) {
    auto* text = make_label(label, LBL_FONT, QIRO_DEEP_BLUE, this);
    _grid->addWidget(text, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* entry = make_entry(24, 2, true, this);
    entry->setObjectName(u"entry_"_s + key);
    _grid->addWidget(entry, row, 1);
    name_after_label(entry, text);
    entries.insert(key, entry);
}

void ChangePasswordDialog::_on_ok() {
    const QString current = entries.value(u"cur"_s)->text();
    const QString fresh = entries.value(u"new"_s)->text();
    QString problem;
    QString at_fault; // the entry the engineer corrects next
    if (sha256_hex(current) != _current_hash) {
        problem = u"Current password is incorrect."_s;
        at_fault = u"cur"_s;
    } else if (fresh.toUcs4().size() < MIN_PASSWORD_LENGTH) {
        problem = u"New password must be at least %1 characters."_s.arg(MIN_PASSWORD_LENGTH);
        at_fault = u"new"_s;
    } else if (fresh != entries.value(u"cnf"_s)->text()) {
        problem = u"New password and confirmation do not match."_s;
        at_fault = u"cnf"_s;
    }
    if (!problem.isEmpty()) {
        show_message(this, MessageKind::Error, problem);
        QLineEdit* entry = entries.value(at_fault);
        entry->setFocus();
        entry->selectAll(); // masked text is retyped, not edited
        return;
    }
    _new_hash = sha256_hex(fresh);
    accept();
}

void ChangePasswordDialog::_on_cancel() {
    _new_hash.reset();
    reject();
}

} // namespace brivalo
