#pragma once

// Drives windows that run their own modal loop: the callback runs as soon as a visible window
// of type W exists (polled from the event loop, so it also works inside exec()).

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <memory>

namespace brivalo::test {

template <typename W> W* visible_window() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<W*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

template <typename W> void when_shown(std::function<void(W&)> action, int timeout_ms = 10000) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, timer, poll, timeout_ms] {
        if (W* window = visible_window<W>()) {
            window->activateWindow(); // window-wide keys need the active window
            if (!QTest::qWaitForWindowActive(window, 2000))
                qWarning("%s did not become active", W::staticMetaObject.className());
            action(*window);
            // A modal loop that the action ended returns when the loop next wakes. Under Wine
            // the wake-up that QEventLoop::exit sends from here can be lost, leaving the loop
            // asleep until something else happens; an event of our own wakes it.
            QTimer::singleShot(0, [] {});
            *poll = nullptr; // breaks the cycle
            return;
        }
        if (timer->elapsed() > timeout_ms) {
            qWarning("window did not appear");
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// Types Latin-1 `text` as key presses through the window system: they reach whatever has the
// window's keyboard focus.
inline void type_into(QWidget& window, const QString& text) {
    for (const QChar ch : text)
        QTest::keyClick(window.windowHandle(), ch.toLatin1());
}

// A close request as the window system sends it (title-bar close, Alt+F4, WM_DELETE_WINDOW),
// which Qt drops for a window that a modal dialog blocks.
inline void close_through_window_system(QWidget& window) {
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window.windowHandle());
}

// A window's child of type T by its object name, or nullptr.
template <typename T> T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

inline void click(QWidget& window, const char* button) {
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

// Tabs through `window` until `target` has the focus, which fails the test after eight steps.
inline void tab_to(QWidget& window, QWidget* target) {
    for (int i = 0; i < 8 && window.focusWidget() != target; ++i)
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), target);
}

} // namespace brivalo::test
