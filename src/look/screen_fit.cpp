#include "look/screen_fit.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace brivalo {

namespace {

class ScreenKeeper final : public QObject {
public:
    ScreenKeeper(QWidget* window, std::function<void(int)> fit)
        : QObject(window), _window(window), _fit(std::move(fit)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            connect(_window->windowHandle(), &QWindow::screenChanged, this, &ScreenKeeper::refit,
                    Qt::UniqueConnection);
            refit();
            break;
        case QEvent::Move: // the window manager has framed the window, or the engineer moved it
            if (_window->windowHandle() && _window->windowHandle()->frameMargins() != _margins)
                refit();
            break;
        case QEvent::Resize:
            if (_window->isVisible())
                refit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void refit() {
        if (_fitting || !_window->windowHandle())
            return;
        _fitting = true;
        _margins = _window->windowHandle()->frameMargins();
        const QRect area = _window->screen()->availableGeometry();
        if (_fit)
            _fit(area.height() - _margins.top() - _margins.bottom());
        const QRect outer = _window->geometry().marginsAdded(_margins);
        const int left = std::clamp(outer.left(), area.left(),
                                    std::max(area.left(), area.right() + 1 - outer.width()));
        const int top = std::clamp(outer.top(), area.top(),
                                   std::max(area.top(), area.bottom() + 1 - outer.height()));
        if (QPoint(left, top) != outer.topLeft())
            _window->move(left, top);
        _fitting = false;
    }

    QWidget* _window;
    std::function<void(int)> _fit;
    QMargins _margins;
    bool _fitting = false;
};

} // namespace

void keep_on_screen(QWidget* window, std::function<void(int height)> fit) {
    new ScreenKeeper(window, std::move(fit));
}

} // namespace brivalo
