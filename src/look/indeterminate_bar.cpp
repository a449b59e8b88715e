#include "look/indeterminate_bar.h"

#include "look/theme.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTimerEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace brivalo {

IndeterminateBar::IndeterminateBar(int length, QWidget* parent) : QProgressBar(parent) {
    setObjectName(qstr(PROGRESS_STYLE));
    setProperty("look", u"progress"_s);
    setRange(0, 0); // indeterminate, also for screen readers
    setTextVisible(false);
    setFixedSize(length, 14);
}

QRect IndeterminateBar::block_rect() const {
    const QRect trough = rect().adjusted(BORDER, BORDER, -BORDER, -BORDER);
    // Forth over the first sweep, back over the second.
    const int phase = _steps % (2 * STEPS_PER_SWEEP);
    const int along = phase <= STEPS_PER_SWEEP ? phase : 2 * STEPS_PER_SWEEP - phase;
    const int travel = std::max(0, trough.width() - BLOCK_LENGTH);
    return {trough.x() + travel * along / STEPS_PER_SWEEP, trough.y(),
            std::min(BLOCK_LENGTH, trough.width()), trough.height()};
}

void IndeterminateBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    painter.fillRect(block_rect(), QColor(qstr(CIRCUIT_TEAL)));
}

void IndeterminateBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    _timer.start(STEP_MS, Qt::PreciseTimer, this);
}

void IndeterminateBar::hideEvent(QHideEvent* event) {
    _timer.stop();
    QProgressBar::hideEvent(event);
}

void IndeterminateBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _timer.timerId())
        return QProgressBar::timerEvent(event);
    ++_steps;
    update();
}

} // namespace brivalo
