#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icons {

// One picture of an icon file: its edge in pixels (1..256) and its PNG bytes.
struct IcoImage {
    int size = 0;
    std::vector<std::uint8_t> png;
};

// A Windows .ico file holding the pictures as PNG, as Windows takes them since Vista: the
// resource compiler puts it into the program as its icon. Empty when there is no picture, more
// than 65535, or one whose size is outside 1..256.
std::vector<std::uint8_t> EncodeIco(const std::vector<IcoImage>& images);

// Writes EncodeIco's bytes to path; returns 0 or the errno of the failure (EINVAL for pictures
// EncodeIco refuses).
int WriteIcoFile(const std::string& path, const std::vector<IcoImage>& images);

} // namespace icons
