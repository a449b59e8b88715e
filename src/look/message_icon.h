#pragma once

#include "look/prompts.h"

#include <QPixmap>

namespace brivalo {

// The size of a message box's icon, in device-independent pixels.
inline constexpr int MESSAGE_ICON_SIZE = 32;

// The icon of a message box of `kind` (a red disc with a white cross, a yellow triangle with an
// exclamation mark, a white speech bubble with a blue "i"), drawn as vectors at
// `device_pixel_ratio`, so that it stays as sharp as the text beside it at any display scaling.
// The style's own icons are bitmaps of 32 pixels, which a scaled display enlarges.
QPixmap message_icon(MessageKind kind, qreal device_pixel_ratio);

} // namespace brivalo
