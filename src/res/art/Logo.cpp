#include "res/art/Logo.h"

namespace res::art {

namespace {
constexpr Rgba kBody{38, 50, 56, 255};
constexpr Rgba kRim{69, 90, 100, 255};
constexpr Rgba kPin{176, 184, 192, 255};
constexpr Rgba kCable{120, 128, 136, 255};

// The chip fills the square (x, y, size); every measure is a fraction of size so that the
// picture keeps its shape from 16 to 256 pixels.
void PaintChip(Canvas& canvas, double x, double y, double size) {
    const auto at = [&](double fraction) { return fraction * size; };
    // Fewer, wider pins where four a side would blur into a bar.
    const int pins = size >= 32 ? 4 : 3;
    const double pinWidth = size >= 32 ? 0.07 : 0.1;
    for (int i = 0; i < pins; ++i) {
        const double centre = 0.5 + (i - (pins - 1) / 2.0) * (0.56 / pins);
        const double from = centre - pinWidth / 2;
        const double to = centre + pinWidth / 2;
        canvas.FillRoundedRect(x + at(from), y + at(0.06), x + at(to), y + at(0.2), at(0.015),
                               kPin);
        canvas.FillRoundedRect(x + at(from), y + at(0.8), x + at(to), y + at(0.94), at(0.015),
                               kPin);
        canvas.FillRoundedRect(x + at(0.06), y + at(from), x + at(0.2), y + at(to), at(0.015),
                               kPin);
        canvas.FillRoundedRect(x + at(0.8), y + at(from), x + at(0.94), y + at(to), at(0.015),
                               kPin);
    }
    canvas.FillRoundedRect(x + at(0.16), y + at(0.16), x + at(0.84), y + at(0.84), at(0.08), kRim);
    canvas.FillRoundedRect(x + at(0.19), y + at(0.19), x + at(0.81), y + at(0.81), at(0.06), kBody);

    // The upload arrow: head, shaft and the base line it rises from.
    const Point head[] = {
        {x + at(0.5), y + at(0.25)}, {x + at(0.71), y + at(0.48)}, {x + at(0.29), y + at(0.48)}};
    canvas.FillPolygon(head, kProgressGreen);
    canvas.FillRoundedRect(x + at(0.42), y + at(0.47), x + at(0.58), y + at(0.63), 0,
                           kProgressGreen);
    canvas.FillRoundedRect(x + at(0.3), y + at(0.67), x + at(0.7), y + at(0.75), at(0.02),
                           kProgressGreen);
}
} // namespace

Canvas DrawAppIcon(int size) {
    Canvas canvas(size, size, Rgba{0, 0, 0, 0});
    PaintChip(canvas, 0, 0, size);
    return canvas;
}

Canvas DrawBanner() {
    Canvas canvas(kBannerWidth, kBannerHeight, Rgba{255, 255, 255, 255});
    // The cable runs in from the right edge and ends at the chip's pins.
    canvas.FillRoundedRect(36, 18.5, kBannerWidth, 21.5, 1.5, kCable);
    for (const double cx : {46.0, 55.0, 64.0}) {
        canvas.FillCircle(cx, 20, 3, kProgressGreen);
    }
    PaintChip(canvas, 0, 0, kBannerHeight);
    return canvas;
}

} // namespace res::art
