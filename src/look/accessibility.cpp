#include "look/accessibility.h"

#include "core/qstr.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace brivalo {

namespace {

constexpr char ROLE_PROPERTY[] = "brivalo_accessible_role";
constexpr char NOTICE_NAME[] = "brivalo_status_notice";

// A widget read with the role it was given; a label is named by its text.
class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* with_given_role(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const QVariant role = object ? object->property(ROLE_PROPERTY) : QVariant();
    if (!widget || !role.isValid())
        return nullptr;
    return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
}

void give_role(QWidget* widget, QAccessible::Role role) {
    static const bool installed = (QAccessible::installFactory(with_given_role), true);
    Q_UNUSED(installed);
    widget->setProperty(ROLE_PROPERTY, int(role));
    // Qt keeps the interface it made first, and a label makes one as soon as it has a text:
    // that one goes, and the factory makes the next.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void name_after_label(QWidget* entry, QLabel* label) {
    label->setBuddy(entry);
    QString name = label->text();
    if (name.endsWith(u':'))
        name.chop(1);
    entry->setAccessibleName(name);
}

void make_status_line(QLabel* label) {
    give_role(label, QAccessible::StatusBar);
    auto* notice = new QWidget(label);
    notice->setObjectName(qstr(NOTICE_NAME));
    notice->hide(); // never seen: only readers hear it
    give_role(notice, QAccessible::Notification);
}

void announce_status(QLabel* label) {
    auto* notice = label->findChild<QWidget*>(qstr(NOTICE_NAME), Qt::FindDirectChildrenOnly);
    if (!notice || label->text().isEmpty() || !QAccessible::isActive()) // no reader listens
        return;
    notice->setAccessibleName(label->text());
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void make_footer(QLabel* label) {
    give_role(label, QAccessible::Footer);
}

void make_main_window(QWidget* window) {
    give_role(window, QAccessible::Window);
}

} // namespace brivalo
