#pragma once

#include <QDialog>

namespace brivalo {

// Shown while the runner is packaged: modal over the main window, and its close control and
// Escape do nothing; the main window closes it when the build has ended.
class BuildProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit BuildProgressDialog(QWidget* parent);

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace brivalo
