#pragma once

#include <cstdint>
#include <span>

// How readable a text is on a picture of the screen, by WCAG's measure, for the window tests of
// every back end (wx on X, Win32 under wine). No toolkit: the picture is plain RGB bytes.
namespace test_support {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two colours (1 to 21).
double Luminance(Rgb colour);
double Contrast(Rgb a, Rgb b);

// A picture of width x height pixels, three bytes (red, green, blue) each, row by row.
struct ScreenPicture {
    std::span<const std::uint8_t> rgb;
    int width = 0;
    int height = 0;
};

// The contrast of a text in this rectangle of the picture (the part inside it): its background
// is the commonest colour there and the text the pixel that stands out most from it (the core
// of a glyph; anti-aliased edges lie between). 1 for an empty rectangle.
double TextContrast(const ScreenPicture& picture, int left, int top, int width, int height);

// WCAG's least contrast for body text, and for large text and what a theme highlights.
inline constexpr double kReadableContrast = 4.5;
inline constexpr double kHighlightContrast = 3.0;

} // namespace test_support
