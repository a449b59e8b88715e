#include "look/logo.h"

#include <QImageReader>

#include <cmath>
#include <numbers>
#include <vector>

namespace brivalo {

namespace {

constexpr double LANCZOS_SUPPORT = 3.0;

double sinc(double x) {
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos(double x) {
    return std::abs(x) < LANCZOS_SUPPORT ? sinc(x) * sinc(x / LANCZOS_SUPPORT) : 0.0;
}

// For each output position along one axis: the first source index and normalised weights.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<double>> weights;
};

Taps taps(int in_size, int out_size) {
    const double scale = double(in_size) / out_size;
    const double stretch = std::max(1.0, scale); // widen the filter when shrinking
    const double support = LANCZOS_SUPPORT * stretch;
    Taps t;
    t.first.resize(size_t(out_size));
    t.weights.resize(size_t(out_size));
    for (int i = 0; i < out_size; ++i) {
        const double center = (i + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(center - support)));
        const int hi = std::min(in_size, int(std::ceil(center + support)));
        std::vector<double> w;
        double total = 0;
        for (int j = lo; j < hi; ++j) {
            const double weight = lanczos((j + 0.5 - center) / stretch);
            w.push_back(weight);
            total += weight;
        }
        for (double& weight : w)
            weight = total != 0 ? weight / total : 0;
        t.first[size_t(i)] = lo;
        t.weights[size_t(i)] = std::move(w);
    }
    return t;
}

uchar clamp_channel(double v) {
    return uchar(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

QSize fit_into_box(QSize size, int box) {
    if (size.width() <= box && size.height() <= box)
        return size;
    const double scale = std::min(double(box) / size.width(), double(box) / size.height());
    return {std::max(1, int(std::lround(size.width() * scale))),
            std::max(1, int(std::lround(size.height() * scale)))};
}

QImage lanczos_scale(const QImage& image, QSize size) {
    const QImage src = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int in_w = src.width(), in_h = src.height();
    const int out_w = size.width(), out_h = size.height();
    if (src.isNull() || out_w <= 0 || out_h <= 0)
        return {};

    // Horizontal pass into a floating-point buffer, then the vertical pass.
    const Taps across = taps(in_w, out_w);
    std::vector<double> mid(size_t(out_w) * size_t(in_h) * 4);
    for (int y = 0; y < in_h; ++y) {
        const uchar* row = src.constScanLine(y);
        for (int x = 0; x < out_w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            const auto& w = across.weights[size_t(x)];
            for (size_t k = 0; k < w.size(); ++k) {
                const uchar* px = row + (across.first[size_t(x)] + int(k)) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += w[k] * px[ch];
            }
            std::copy(acc, acc + 4, mid.begin() + (ptrdiff_t(y) * out_w + x) * 4);
        }
    }
    const Taps down = taps(in_h, out_h);
    QImage out(out_w, out_h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < out_h; ++y) {
        uchar* row = out.scanLine(y);
        const auto& w = down.weights[size_t(y)];
        for (int x = 0; x < out_w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < w.size(); ++k) {
                const double* px =
                    mid.data() + (ptrdiff_t(down.first[size_t(y)] + int(k)) * out_w + x) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += w[k] * px[ch];
            }
            const uchar alpha = clamp_channel(acc[3]);
            for (int ch = 0; ch < 3; ++ch)
                row[x * 4 + ch] = std::min(alpha, clamp_channel(acc[ch]));
            row[x * 4 + 3] = alpha;
        }
    }
    return out.convertToFormat(QImage::Format_RGBA8888);
}

QImage subsample(const QImage& image, int factor) {
    factor = std::max(1, factor);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int w = (src.width() + factor - 1) / factor;
    const int h = (src.height() + factor - 1) / factor;
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y, src.pixel(x * factor, y * factor));
    return out;
}

QPixmap load_logo(const QString& path, int box, qreal device_pixel_ratio) {
    QImageReader png(path, "png");
    const QImage decoded = png.read();
    if (!decoded.isNull()) {
        const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
        const QSize shown = fit_into_box(rgba.size(), box);
        const QSize pixels = (QSizeF(shown) * std::max<qreal>(1.0, device_pixel_ratio))
                                 .toSize()
                                 .boundedTo(rgba.size());
        QPixmap logo =
            QPixmap::fromImage(pixels == rgba.size() ? rgba : lanczos_scale(rgba, pixels));
        logo.setDevicePixelRatio(qreal(pixels.width()) / shown.width());
        return logo;
    }
    const QImage any(path);
    if (any.isNull())
        return {};
    return QPixmap::fromImage(subsample(any, std::max(1, any.width() / box)));
}

} // namespace brivalo
