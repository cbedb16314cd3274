#pragma once

#include <cstdint>
#include <vector>

// The program's pictures by resource id. The layer does not draw them: the program installs a
// source before its windows open, and back ends that show pictures ask it.
namespace platform::ui {

// 8 bits a channel, straight alpha, rows top-down: width * height * 4 bytes, R G B A.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
};

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Bitmap resource `id`; empty when there is none.
    virtual Picture bitmap(int id) const = 0;
    // Icon resource `id` at size x size pixels; empty when there is none.
    virtual Picture icon(int id, int size) const = 0;
    // The sizes icon `id` comes in, largest first; empty when there is none.
    virtual std::vector<int> iconSizes(int id) const = 0;
};

// The source stays the caller's; null takes it away. Without a source every picture is empty.
void InstallPictureSource(const PictureSource* source);
const PictureSource* InstalledPictureSource();

} // namespace platform::ui
