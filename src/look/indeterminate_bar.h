#pragma once

#include <QBasicTimer>
#include <QProgressBar>

namespace brivalo {

// The indeterminate progress bar in the Qiro look: a flat CIRCUIT_TEAL block that moves to and
// fro in an ICE_WHITE trough with an ICE_WHITE border, one step every 12 ms while the bar is
// shown. The application style sheet draws the trough and its border; a style sheet cannot
// shape the busy animation of a QProgressBar, so the block is painted here.
class IndeterminateBar : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int STEP_MS = 12;
    static constexpr int STEPS_PER_SWEEP = 100; // one pass from end to end
    static constexpr int BLOCK_LENGTH = 30;
    static constexpr int BORDER = 1;

    IndeterminateBar(int length, QWidget* parent);

    // Where the block is now.
    QRect block_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int _steps = 0;
    QBasicTimer _timer;
};

} // namespace brivalo
