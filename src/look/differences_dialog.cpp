#include "look/differences_dialog.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "look/difference_list_model.h"
#include "look/prompts.h"
#include "look/screen_fit.h"
#include "look/theme.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

QString count_text(qsizetype count) {
    const QString number = QLocale().toString(qlonglong(count));
    return count == 1 ? u"1 difference"_s : number + u" differences"_s;
}

} // namespace

DifferencesDialog::DifferencesDialog(QWidget* parent, DifferenceList differences)
    : QDialog(parent) {
    setWindowTitle(u"Differences"_s);
    setModal(true);
    // Records are shown as they stand in a log: in a fixed-width font, never wrapped.
    const QFont records_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qsizetype count = differences.items.size();
    _model = new DifferenceListModel(std::move(differences), records_font, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* lbl_count = make_label(count_text(count), H2_FONT, QIRO_DEEP_BLUE, this);
    lbl_count->setObjectName(u"lbl_count"_s);
    layout->addWidget(lbl_count);

    lst_differences = new QListView(this);
    lst_differences->setObjectName(u"lst_differences"_s);
    lst_differences->setAccessibleName(u"Differences"_s);
    lst_differences->setFont(records_font);
    lst_differences->setUniformItemSizes(true); // one row measured, whatever their number
    lst_differences->setWordWrap(false);
    lst_differences->setTextElideMode(Qt::ElideNone);
    lst_differences->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lst_differences->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lst_differences->setModel(_model);
    layout->addWidget(lst_differences, 1);
    // Copy takes every selected row (the view's own copy takes the current one alone), from
    // the keys and from the list's context menu.
    auto* copy = new QAction(u"Copy"_s, lst_differences);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &DifferencesDialog::_on_copy);
    lst_differences->addAction(copy);
    lst_differences->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    btn_save_list = make_button(u"Save List..."_s, ButtonLook::Secondary, 12, 0, this);
    btn_save_list->setObjectName(u"btn_save_list"_s);
    btn_close = make_button(u"Close"_s, ButtonLook::Primary, 10, 0, this);
    btn_close->setObjectName(u"btn_close"_s);
    row->addWidget(btn_save_list);
    row->addWidget(btn_close);
    layout->addLayout(row);
    connect(btn_save_list, &QPushButton::clicked, this, &DifferencesDialog::_on_save_list);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    btn_close->setDefault(true);

    // Wide enough for the widest record where the screen allows, and up to 20 rows high.
    const QRect available = (parent ? parent->screen() : screen())->availableGeometry();
    const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int list_frame = 2 * lst_differences->frameWidth();
    const int rows = int(std::clamp<qsizetype>(count, 5, 20));
    const int list_height = rows * _model->row_height() + list_frame + scroll_bar;
    const int around_list = sizeHint().height() - lst_differences->sizeHint().height();
    const QMargins margins = layout->contentsMargins();
    resize(std::clamp(_model->widest_row() + list_frame + scroll_bar + margins.left() +
                          margins.right(),
                      480, available.width() * 9 / 10),
           std::min(around_list + list_height, available.height() * 8 / 10));
    keep_on_screen(this);
}

// The list shows whole rows: the height that its layout, scroll bars and the screen's scaling
// leave for it is known only now, and a part of a row below the last whole one goes.
void DifferencesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    layout()->activate();
    const int row = lst_differences->visualRect(_model->index(0, 0)).height();
    if (const int part = row > 0 ? lst_differences->viewport()->height() % row : 0; part > 0)
        resize(width(), height() - part);
}

namespace {

// Text on the clipboard as UTF-8, turned into the UTF-16 of a QString only when a program asks
// for that: all of a million rows are some hundred megabytes, and copying them should not wait
// for a conversion that a paste may never need.
class Utf8Text final : public QMimeData {
public:
    explicit Utf8Text(QByteArray utf8) : _utf8(std::move(utf8)) {}
    QStringList formats() const override {
        return {u"text/plain;charset=utf-8"_s, u"text/plain"_s};
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        if (!formats().contains(format))
            return {};
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(_utf8);
        return _utf8;
    }

private:
    QByteArray _utf8;
};

} // namespace

void DifferencesDialog::_on_copy() {
    QGuiApplication::clipboard()->setMimeData(
        new Utf8Text(_model->selected_text(lst_differences->selectionModel()->selection())));
}

void DifferencesDialog::_on_save_list() {
    const QString golden = QFileInfo(_model->list().names.golden).completeBaseName();
    const auto path =
        prompts().save_file(this, u"Save List"_s, u"Text files (*.txt);;All files (*)"_s,
                            (golden.isEmpty() ? u"differences"_s : golden) + u"-differences.txt"_s);
    if (!path)
        return;
    try {
        write_file_atomically(*path, describe_all(_model->list()));
    } catch (const FileError& error) {
        show_message(this, MessageKind::Error,
                     u"Failed to save the list:\n"_s + error.description());
    }
}

} // namespace brivalo
