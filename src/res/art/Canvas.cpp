#include "res/art/Canvas.h"

#include <algorithm>
#include <cmath>

namespace res::art {

namespace {
// Gives 16 samples a pixel, so coverage moves in steps of 1/16.
constexpr int kSamples = 4; // per axis

std::uint8_t ToByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}
} // namespace

// The sizes are widened before multiplying, so the product is not computed in int. Neither may be
// negative.
Canvas::Canvas(int width, int height, Rgba background)
    : m_width(width), m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    for (std::size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = background.r;
        m_pixels[i + 1] = background.g;
        m_pixels[i + 2] = background.b;
        m_pixels[i + 3] = background.a;
    }
}

Rgba Canvas::At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * m_width + x) * 4;
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
}

void Canvas::FillRoundedRect(double left, double top, double right, double bottom, double radius,
                             Rgba colour) {
    const double r = std::min({radius, (right - left) / 2, (bottom - top) / 2});
    Fill(
        left, top, right, bottom,
        [=](double x, double y) {
            // Distance from the inner rectangle that the rounded corners grow around.
            const double dx = std::max({left + r - x, 0.0, x - (right - r)});
            const double dy = std::max({top + r - y, 0.0, y - (bottom - r)});
            return x >= left && x < right && y >= top && y < bottom && dx * dx + dy * dy <= r * r;
        },
        colour);
}

void Canvas::FillCircle(double cx, double cy, double radius, Rgba colour) {
    Fill(
        cx - radius, cy - radius, cx + radius, cy + radius,
        [=](double x, double y) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
        },
        colour);
}

void Canvas::FillPolygon(std::span<const Point> corners, Rgba colour) {
    if (corners.size() < 3) {
        return;
    }
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const Point& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    Fill(
        left, top, right, bottom,
        [corners](double x, double y) {
            bool inside = false;
            for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
                const Point& a = corners[i];
                const Point& b = corners[j];
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                    inside = !inside;
                }
            }
            return inside;
        },
        colour);
}

void Canvas::Fill(double left, double top, double right, double bottom, const Inside& inside,
                  Rgba colour) {
    // Rounds the box outwards to keep partly covered pixels, then clips it to the canvas; Blend
    // relies on this, as it does not check its indices.
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int x1 = std::min(m_width, static_cast<int>(std::ceil(right)));
    const int y1 = std::min(m_height, static_cast<int>(std::ceil(bottom)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of the grid cells: 0.125, 0.375, 0.625 and 0.875.
                    hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
                }
            }
            if (hits > 0) {
                Blend(x, y, colour, static_cast<double>(hits) / (kSamples * kSamples));
            }
        }
    }
}

void Canvas::Blend(int x, int y, Rgba colour, double coverage) {
    std::uint8_t* p = &m_pixels[(static_cast<std::size_t>(y) * m_width + x) * 4];
    // Porter-Duff "source over destination" with straight alpha.
    const double sa = colour.a / 255.0 * coverage;
    const double da = p[3] / 255.0;
    const double oa = sa + da * (1.0 - sa);
    // Both layers are fully transparent here, and mix would divide by zero.
    if (oa <= 0.0) {
        return;
    }
    const auto mix = [&](std::uint8_t s, std::uint8_t d) {
        // Dividing by the resulting alpha keeps the colour straight: half coverage of opaque black
        // over opaque white gives 127.5, stored as 128, with alpha 255.
        return ToByte((s * sa + d * da * (1.0 - sa)) / oa);
    };
    p[0] = mix(colour.r, p[0]);
    p[1] = mix(colour.g, p[1]);
    p[2] = mix(colour.b, p[2]);
    p[3] = ToByte(oa * 255.0);
}

} // namespace res::art
