#pragma once

#include <functional>

class QWidget;

namespace brivalo {

// Keeps `window` with its frame (title bar and borders) inside the available area of its
// screen, the screen less task bars and docks. The frame is known only once the window system
// has framed the window (on X11 after the first show, on Windows before it), so the window is
// fitted when it is shown, again when its frame or its size changes, and when it moves to
// another screen; a move the engineer makes is left alone. A window without a parent opens
// centred in that area; a dialog opens where Qt puts it, over its parent.
//
// `fit`, when given, is called first with the height that the window itself may take in that
// area (the area's height less the frame's), to make it fit there where it can. Then the window
// is moved, where it must be, so that its frame lies within the area; a window larger than the
// area keeps its title bar at the area's top.
void keep_on_screen(QWidget* window, std::function<void(int height)> fit = {});

} // namespace brivalo
