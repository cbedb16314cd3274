/*
 * Measures how well a text stands out in a rectangle of an RGB picture. TextContrast counts the
 * colours of the pixels there under a packed key, takes the commonest as the background and
 * returns the highest Contrast that a colour present reaches against it. Contrast in turn rests on
 * the Luminance of both colours.
 */
#include "support/TextContrast.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace test_support {

namespace {

// Packed as wx packs a colour (red in the low byte), so that the commonest colour of a tie is
// the same one whatever the caller.
std::uint32_t Packed(Rgb colour) {
    // For example red 1, green 2, blue 3 gives 0x030201; Unpacked reverses it.
    return colour.red | (std::uint32_t{colour.green} << 8) | (std::uint32_t{colour.blue} << 16);
}

Rgb Unpacked(std::uint32_t packed) {
    return Rgb{static_cast<std::uint8_t>(packed & 0xFF),
               static_cast<std::uint8_t>((packed >> 8) & 0xFF),
               static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
}

} // namespace

double Luminance(Rgb colour) {
    const auto channel = [](std::uint8_t value) {
        const double c = value / 255.0;
        // Undoes the sRGB gamma: a straight line for dark values, a power curve above.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red) + 0.7152 * channel(colour.green) +
           0.0722 * channel(colour.blue);
}

double Contrast(Rgb a, Rgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: white on
    // black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double TextContrast(const ScreenPicture& picture, int left, int top, int width, int height) {
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    // The far edges are exclusive. A rectangle wholly outside the picture leaves an empty range,
    // so no pixel is read and counts stays empty.
    const int x1 = std::min(left + width, picture.width);
    const int y1 = std::min(top + height, picture.height);
    std::map<std::uint32_t, int> counts;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                 static_cast<std::size_t>(x)) *
                3;
            ++counts[Packed(Rgb{picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]})];
        }
    }
    if (counts.empty()) {
        return 1.0;
    }
    // The map runs in ascending key order and max_element keeps the first of equals, so a tie goes
    // to the smallest packed value.
    const auto commonest = std::ranges::max_element(
        counts, [](const auto& a, const auto& b) { return a.second < b.second; });
    const Rgb background = Unpacked(commonest->first);
    double best = 1.0;
    for (const auto& [packed, count] : counts) {
        best = std::max(best, Contrast(Unpacked(packed), background));
    }
    return best;
}

} // namespace test_support
