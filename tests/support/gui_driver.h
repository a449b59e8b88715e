#pragma once

// Drives windows that run their own modal loop: the callback runs as soon as a visible window
// of type W exists (polled from the event loop, so it also works inside exec()).

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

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

} // namespace brivalo::test
