#include "platform/ui/win32/NativePictures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::ui::win32 {
namespace {

bool Usable(const Picture& picture) {
    return !picture.empty() && picture.rgba.size() == static_cast<std::size_t>(picture.width) *
                                                          static_cast<std::size_t>(picture.height) *
                                                          4;
}

// A 32-bit top-down DIB section; `bits` receives its pixels (B G R A, rows without padding).
HBITMAP MakeDibSection(int width, int height, std::uint8_t*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bits = static_cast<std::uint8_t*>(pixels);
    return bits != nullptr ? bitmap : nullptr;
}

enum class Alpha {
    Premultiplied, // colour times alpha, as AlphaBlend takes it
    Straight,      // colour as it is, but black where fully transparent: the icon's mask shows
                   // the screen there, and a colour that is not black would be XORed onto it
};

// R G B A to B G R A.
void CopyPixels(const Picture& picture, std::uint8_t* bits, Alpha form) {
    const std::size_t count = picture.rgba.size() / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* from = picture.rgba.data() + 4 * i;
        std::uint8_t* to = bits + 4 * i;
        const unsigned alpha = from[3];
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned value = from[2 - channel];
            const unsigned scaled = form == Alpha::Premultiplied ? (value * alpha + 127) / 255
                                    : alpha == 0                 ? 0
                                                                 : value;
            to[channel] = static_cast<std::uint8_t>(scaled);
        }
        to[3] = static_cast<std::uint8_t>(alpha);
    }
}

} // namespace

HBITMAP MakeNativeBitmap(const Picture& picture) {
    if (!Usable(picture)) {
        return nullptr;
    }
    std::uint8_t* bits = nullptr;
    HBITMAP bitmap = MakeDibSection(picture.width, picture.height, bits);
    if (bitmap == nullptr) {
        return nullptr;
    }
    CopyPixels(picture, bits, Alpha::Premultiplied);
    ::GdiFlush(); // the section's memory is written behind GDI's back
    return bitmap;
}

HICON MakeNativeIcon(const Picture& picture) {
    if (!Usable(picture)) {
        return nullptr;
    }
    std::uint8_t* bits = nullptr;
    UniqueBitmap colour(MakeDibSection(picture.width, picture.height, bits));
    if (!colour) {
        return nullptr;
    }
    CopyPixels(picture, bits, Alpha::Straight);
    ::GdiFlush();

    // A monochrome bitmap's rows are padded to 16 bits; a set bit shows the screen through.
    const std::size_t stride = (static_cast<std::size_t>(picture.width) + 15) / 16 * 2;
    std::vector<std::uint8_t> maskBits(stride * static_cast<std::size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(y) * picture.width + x;
            if (picture.rgba[4 * pixel + 3] == 0) {
                maskBits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    UniqueBitmap mask(::CreateBitmap(picture.width, picture.height, 1, 1, maskBits.data()));
    if (!mask) {
        return nullptr;
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    // The icon keeps copies; both bitmaps go when this returns.
    return ::CreateIconIndirect(&info);
}

} // namespace platform::ui::win32
