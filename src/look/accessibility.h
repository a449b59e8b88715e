#pragma once

// What a screen reader needs beyond what Qt knows by itself. Readers see the windows through
// Qt's accessibility tree: AT-SPI on Linux, UI Automation on Windows.

class QLabel;
class QWidget;

namespace brivalo {

// Makes `label` the buddy of `entry` and names the entry after it ("Password:" names it
// "Password"), so that a reader says what the entry is for and which label belongs to it.
void name_after_label(QWidget* entry, QLabel* label);

// A status line: a reader sees a status bar named by its text and hears each new text (Qt
// reports every change of a label's text as a change of its name).
void make_status_line(QLabel* label);

// A top-level window that is not a dialog: a reader sees an application window, not a
// grouping of controls.
void make_main_window(QWidget* window);

} // namespace brivalo
