#pragma once

#include "core/verdict.h"

#include <QDialog>

class QListView;
class QPushButton;

namespace brivalo {

class DifferenceListModel;

// Why a verdict is False: the count of differences, then one unwrapped line for each with
// its positions, and a button that saves the whole list as a text file. Copy (Ctrl+C and the
// list's context menu) takes the selected rows.
class DifferencesDialog final : public QDialog {
    Q_OBJECT

public:
    DifferencesDialog(QWidget* parent, DifferenceList differences);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _on_copy();
    void _on_save_list();

    DifferenceListModel* _model = nullptr;
    QListView* lst_differences = nullptr;
    QPushButton* btn_save_list = nullptr;
    QPushButton* btn_close = nullptr;
};

} // namespace brivalo
