#pragma once

#include <QDialog>

namespace brivalo {

// Shown while the runner is packaged, transient for the main window, whose controls are off
// meanwhile. It is not modal: Qt drops the window system's close requests for a window that a
// modal dialog blocks, and closing the main window must cancel the build. Its own close control
// and Escape do nothing; the main window closes it when the build has ended.
class BuildProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit BuildProgressDialog(QWidget* parent);

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace brivalo
