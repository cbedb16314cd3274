// The program's pictures as GDI bitmaps and icons: sizes, pixels read back through GDI.
#include "platform/ui/win32/NativePictures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using platform::ui::Picture;
using platform::ui::win32::MakeNativeBitmap;
using platform::ui::win32::MakeNativeIcon;
using platform::ui::win32::UniqueBitmap;
using platform::ui::win32::UniqueIcon;

using Pixel = std::array<std::uint8_t, 4>;

// 3 x 2, each pixel different, so that a swapped axis, a bottom-up row order or a swapped
// channel shows: opaque, half transparent, fully transparent.
Picture Sample() {
    Picture picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgba = {
        255, 0, 0,   255, /**/ 200, 100, 50, 128, /**/ 10, 20, 30, 0,   //
        0,   0, 255, 255, /**/ 0,   255, 0,  255, /**/ 90, 80, 70, 255, //
    };
    return picture;
}

// A bitmap's pixels as 32-bit top-down B G R A rows.
std::vector<Pixel> ReadPixels(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<Pixel> pixels(static_cast<std::size_t>(width) * height);
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(rows, height);
    return pixels;
}

// Which pixels of a monochrome mask are set (top-down).
std::vector<bool> ReadMask(HBITMAP mask, int width, int height) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    std::vector<std::uint8_t> bits(stride * height);
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, mask, 0, height, bits.data(),
                                 reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(rows, height);
    std::vector<bool> set;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            set.push_back((bits[y * stride + x / 8] & (0x80 >> (x % 8))) != 0);
        }
    }
    return set;
}

BITMAP Describe(HBITMAP bitmap) {
    BITMAP description{};
    EXPECT_EQ(::GetObjectW(bitmap, sizeof(description), &description), sizeof(description));
    return description;
}

TEST(NativePicturesTest, BitmapIsTopDown32BitWithPremultipliedAlpha) {
    const UniqueBitmap bitmap(MakeNativeBitmap(Sample()));
    ASSERT_TRUE(bitmap);
    const BITMAP description = Describe(bitmap.get());
    EXPECT_EQ(description.bmWidth, 3);
    EXPECT_EQ(description.bmHeight, 2);
    EXPECT_EQ(description.bmBitsPixel, 32);

    // B G R A; the half transparent pixel's colour scaled by 128/255, the clear one's to 0.
    const std::vector<Pixel> expected = {
        {0, 0, 255, 255}, {25, 50, 100, 128}, {0, 0, 0, 0},
        {255, 0, 0, 255}, {0, 255, 0, 255},   {70, 80, 90, 255},
    };
    EXPECT_EQ(ReadPixels(bitmap.get(), 3, 2), expected);
}

TEST(NativePicturesTest, IconKeepsStraightAlphaAndMasksTheClearPixelsBlack) {
    const UniqueIcon icon(MakeNativeIcon(Sample()));
    ASSERT_TRUE(icon);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon.get(), &info));
    const UniqueBitmap colour(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    EXPECT_TRUE(info.fIcon);
    ASSERT_TRUE(colour);
    ASSERT_TRUE(mask);
    const BITMAP description = Describe(colour.get());
    EXPECT_EQ(description.bmWidth, 3);
    EXPECT_EQ(description.bmHeight, 2);
    EXPECT_EQ(Describe(mask.get()).bmHeight, 2); // with a colour bitmap: the AND mask alone

    // B G R A as given, but black under the mask: drawing without alpha XORs the colour there.
    const std::vector<Pixel> expected = {
        {0, 0, 255, 255}, {50, 100, 200, 128}, {0, 0, 0, 0},
        {255, 0, 0, 255}, {0, 255, 0, 255},    {70, 80, 90, 255},
    };
    EXPECT_EQ(ReadPixels(colour.get(), 3, 2), expected);
    const std::vector<bool> clear = {false, false, true, false, false, false};
    EXPECT_EQ(ReadMask(mask.get(), 3, 2), clear);
}

TEST(NativePicturesTest, IconTakesTheSizesOfTheProgramsArt) {
    for (const int size : {16, 24, 32, 48, 256}) {
        Picture picture;
        picture.width = size;
        picture.height = size;
        picture.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0x80);
        const UniqueIcon icon(MakeNativeIcon(picture));
        ASSERT_TRUE(icon) << size;
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon.get(), &info)) << size;
        const UniqueBitmap colour(info.hbmColor);
        const UniqueBitmap mask(info.hbmMask);
        EXPECT_EQ(Describe(colour.get()).bmWidth, size);
        EXPECT_EQ(Describe(colour.get()).bmHeight, size);
    }
}

TEST(NativePicturesTest, NothingForAnEmptyOrInconsistentPicture) {
    Picture empty;
    Picture noHeight;
    noHeight.width = 4;
    noHeight.rgba.assign(16, 0xff);
    Picture truncated = Sample();
    truncated.rgba.pop_back(); // one byte less than 3 x 2 pixels take
    for (const Picture* picture : {&empty, &noHeight, &truncated}) {
        EXPECT_EQ(MakeNativeBitmap(*picture), nullptr);
        EXPECT_EQ(MakeNativeIcon(*picture), nullptr);
    }
}

} // namespace
