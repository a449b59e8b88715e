#include "app/settings_dialog.h"

#include "access/change_password_dialog.h"
#include "look/accessibility.h"
#include "look/prompts.h"
#include "look/screen_fit.h"
#include "look/theme.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace brivalo {

SettingsDialog::SettingsDialog(QWidget* master, const QString& current_name, QString current_hash)
    : QDialog(master), _current_hash(std::move(current_hash)) {
    setWindowTitle(u"Settings"_s);
    setModal(true);
    keep_on_screen(this);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize); // not resizable
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setHorizontalSpacing(32); // 16 pixels on each side of both cells
    grid->setVerticalSpacing(0);
    auto* heading = make_label(u"Settings"_s, H2_FONT, QIRO_DEEP_BLUE, this);
    heading->setContentsMargins(0, 14, 0, 10);
    grid->addWidget(heading, 0, 0, 1, 2, Qt::AlignHCenter);

    auto* label = make_label(u"Engineer name:"_s, LBL_FONT, QIRO_DEEP_BLUE, this);
    label->setContentsMargins(0, 6, 0, 6);
    grid->addWidget(label, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    name_var = make_entry(24, 2, false, this);
    name_var->setObjectName(u"name_var"_s);
    name_var->setText(current_name);
    name_after_label(name_var, label);
    grid->addWidget(name_var, 1, 1);

    auto* btn_change = make_button(u"Change Password..."_s, ButtonLook::Secondary, 24, 0, this);
    btn_change->setObjectName(u"btn_change_password"_s);
    grid->setRowMinimumHeight(2, btn_change->sizeHint().height() + 18);
    grid->addWidget(btn_change, 2, 0, 1, 2, Qt::AlignHCenter);

    connect(btn_change, &QPushButton::clicked, this, &SettingsDialog::_on_change_password);
    QWidget* buttons = make_button_row(this, {u"Save"_s, "btn_save", [this] { _on_save(); }},
                                       {u"Cancel"_s, "btn_cancel", [this] { _on_cancel(); }});
    grid->addWidget(buttons, 3, 0, 1, 2, Qt::AlignHCenter);
    name_var->setFocus();
}

void SettingsDialog::_on_change_password() {
    ChangePasswordDialog dialog(this, _current_hash);
    dialog.exec();
    if (!dialog.new_hash())
        return;
    // A second change in this dialog needs the password set by the first.
    _result_hash = *dialog.new_hash();
    _current_hash = *dialog.new_hash();
    show_message(this, MessageKind::Information, u"Password updated."_s);
}

void SettingsDialog::_on_save() {
    _result_name = name_var->text().trimmed();
    accept();
}

void SettingsDialog::_on_cancel() {
    _result_name.reset();
    _result_hash.reset();
    QDialog::reject();
}

void SettingsDialog::reject() {
    _on_cancel();
}

// The close control drops a name change but keeps a password change.
void SettingsDialog::closeEvent(QCloseEvent* event) {
    _result_name.reset();
    done(QDialog::Rejected);
    event->accept();
}

} // namespace brivalo
