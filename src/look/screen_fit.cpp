#include "look/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace brivalo {

namespace {

constexpr int FRAME_POLL_MS = 50;
constexpr int FRAME_POLLS = 200;         // ten seconds, then less often, for a busy machine
constexpr int LATE_FRAME_POLL_MS = 1000; // until the window is framed, closed or moved

class ScreenKeeper final : public QObject {
public:
    ScreenKeeper(QWidget* window, std::function<void(int)> fit)
        : QObject(window), _window(window), _fit(std::move(fit)),
          _centre(window->parentWidget() == nullptr) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            connect(_window->windowHandle(), &QWindow::screenChanged, this,
                    &ScreenKeeper::on_screen_changed, Qt::UniqueConnection);
            refit(Placing::Yes);
            if (_centre && _margins.isNull() && QGuiApplication::platformName() == u"xcb")
                watch_for_frame();
            break;
        case QEvent::Move: // the window manager has placed or framed the window, or the
                           // engineer moved it
            if (_window->windowHandle() &&
                (_centre || _window->windowHandle()->frameMargins() != _margins))
                refit(Placing::Yes);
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
    enum class Placing { No, Yes };

    void on_screen_changed() { refit(); }

    // On X11 the frame's size arrives as a property of the window, some time after it was
    // shown, and Qt sends no event for it: the window looks for it until it is there, often at
    // first and then once a second, however late a loaded machine's window manager tells it.
    void watch_for_frame() {
        auto* timer = new QTimer(this);
        timer->setInterval(FRAME_POLL_MS);
        connect(timer, &QTimer::timeout, this, [this, timer, polls = 0]() mutable {
            if (_window->windowHandle() && !_window->windowHandle()->frameMargins().isNull())
                refit(Placing::Yes);
            if (!_centre || !_window->isVisible())
                timer->deleteLater();
            else if (++polls == FRAME_POLLS)
                timer->setInterval(LATE_FRAME_POLL_MS);
        });
        timer->start();
    }

    void refit(Placing placing = Placing::No) {
        if (_fitting || !_window->windowHandle())
            return;
        _fitting = true;
        _margins = _window->windowHandle()->frameMargins();
        const QRect area = _window->screen()->availableGeometry();
        if (_fit)
            _fit(area.height() - _margins.top() - _margins.bottom());
        const QRect now = _window->geometry().marginsAdded(_margins);
        QRect outer = now;
        // A window of its own opens centred in the area, however large the display scaling
        // makes it (the window manager's own placement gives up on a window that barely fits
        // and puts it in a corner), until the window manager has framed it.
        if (_centre && (placing == Placing::Yes || !_margins.isNull())) {
            outer.moveCenter(area.center());
            // Placed for good once framed and where it belongs (a move asked for before the
            // window system knew the frame may have landed a frame's height off).
            _centre = _margins.isNull() || (outer.topLeft() - now.topLeft()).manhattanLength() > 2;
        }
        const int left = std::clamp(outer.left(), area.left(),
                                    std::max(area.left(), area.right() + 1 - outer.width()));
        const int top = std::clamp(outer.top(), area.top(),
                                   std::max(area.top(), area.bottom() + 1 - outer.height()));
        if (QPoint(left, top) != now.topLeft())
            _window->move(left, top);
        _fitting = false;
    }

    QWidget* _window;
    std::function<void(int)> _fit;
    QMargins _margins;
    bool _centre; // until the window is framed
    bool _fitting = false;
};

} // namespace

void keep_on_screen(QWidget* window, std::function<void(int height)> fit) {
    new ScreenKeeper(window, std::move(fit));
}

} // namespace brivalo
