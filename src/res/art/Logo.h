#pragma once

#include <array>

#include "res/art/Canvas.h"

// The program's own pictures, drawn from shapes at any size: a board chip with an upload arrow.
namespace res::art {

// Icon 155: the sizes a desktop asks for, largest first.
inline constexpr std::array<int, 6> kAppIconSizes{256, 128, 48, 32, 24, 16};
// Bitmap 154, shown in the main window's top left corner.
inline constexpr int kBannerWidth = 70;
inline constexpr int kBannerHeight = 40;

// The green of the progress bar, shared by the arrow so that the pictures match the window.
inline constexpr Rgba kProgressGreen{128, 239, 61, 255};

// Icon 155 at size x size pixels on a transparent background.
Canvas DrawAppIcon(int size);
// Bitmap 154: the chip with a serial cable carrying data into it, opaque on white.
Canvas DrawBanner();

} // namespace res::art
