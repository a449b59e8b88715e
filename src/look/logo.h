#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace brivalo {

// The size that fits `size` into a square `box`, keeping the aspect ratio; never larger.
QSize fit_into_box(QSize size, int box);

// Lanczos-3 resampling of an image to `size`, working on premultiplied RGBA so that
// transparent pixels do not bleed their colour. Returns RGBA8888.
QImage lanczos_scale(const QImage& image, QSize size);

// Keeps every `factor`-th pixel in both directions.
QImage subsample(const QImage& image, int factor);

// The logo file fitted into `box` device-independent pixels: decoded as PNG and resampled
// from the full-size image to `box` times `device_pixel_ratio` pixels, so that it stays sharp
// on a scaled display (never beyond the image's own pixels). When that fails: loaded in any
// format Qt reads and reduced by the integer factor max(1, width / box). Null when the file
// is missing or unreadable.
QPixmap load_logo(const QString& path, int box, qreal device_pixel_ratio = 1.0);

} // namespace brivalo
