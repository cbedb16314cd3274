#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace res::art {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// An RGBA picture (8 bits a channel, straight alpha, rows top-down) that shapes are painted
// onto, each edge anti-aliased by sampling every pixel on a 4 x 4 grid.
class Canvas {
public:
    Canvas(int width, int height, Rgba background);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rgba At(int x, int y) const;
    // width * height * 4 bytes, R G B A.
    const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }

    // Coordinates are in pixels; pixel (i, j) covers the square [i, i+1) x [j, j+1).
    void FillRoundedRect(double left, double top, double right, double bottom, double radius,
                         Rgba colour);
    void FillCircle(double cx, double cy, double radius, Rgba colour);
    // A convex or concave polygon, filled by the even-odd rule.
    void FillPolygon(std::span<const Point> corners, Rgba colour);

private:
    using Inside = std::function<bool(double x, double y)>;
    void Fill(double left, double top, double right, double bottom, const Inside& inside,
              Rgba colour);
    void Blend(int x, int y, Rgba colour, double coverage);

    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace res::art
