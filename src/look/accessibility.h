#pragma once

// What a screen reader needs beyond what Qt knows by itself. Readers see the windows through
// Qt's accessibility tree: AT-SPI on Linux, UI Automation on Windows.

class QLabel;
class QWidget;

namespace brivalo {

// Makes `label` the buddy of `entry` and names the entry after it ("Password:" names it
// "Password"), so that a reader says what the entry is for and which label belongs to it.
void name_after_label(QWidget* entry, QLabel* label);

// A status line: a reader sees a status bar named by its text. Readers present a change of
// name only for the object that has the focus (Orca: "Event is for object other than the
// locusOfFocus"), so the line also holds a notification, never shown, that announce_status
// makes appear with the new text: readers speak a notification wherever the focus is.
void make_status_line(QLabel* label);

// Tells readers the status line's new text, once; call it after every change of the text.
void announce_status(QLabel* label);

// A window's tagline at its foot: a reader sees a footer, not a label that tells about the
// window (Orca speaks a window's unrelated labels of three words or more when it appears, and
// then not its description).
void make_footer(QLabel* label);

// A top-level window that is not a dialog: a reader sees an application window, not a
// grouping of controls.
void make_main_window(QWidget* window);

} // namespace brivalo
