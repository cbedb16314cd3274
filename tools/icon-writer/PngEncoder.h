#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "res/art/Canvas.h"

namespace icons {

enum class PngColour { Rgb, Rgba };

// The canvas as a PNG file: 8 bits a channel, no interlace, deflate's stored blocks, so that
// no compression library is needed. Rgb drops the alpha channel (for opaque pictures).
std::vector<std::uint8_t> EncodePng(const res::art::Canvas& canvas, PngColour colour);

// Writes EncodePng's bytes to path; returns 0 or the errno of the failure.
int WritePngFile(const std::string& path, const res::art::Canvas& canvas, PngColour colour);

} // namespace icons
