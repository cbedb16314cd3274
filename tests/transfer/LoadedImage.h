#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "transfer/ImageFile.h"
#include "transfer/RecordingOwner.h"

// Loads bytes that must form a valid image, through the real loader: the buffer is then exactly
// the file's size, so the address sanitizer sees any read past the payload.
inline ImageFile LoadValidImage(const TempDir& dir, const std::vector<std::uint8_t>& bytes,
                                ImageTarget target) {
    RecordingOwner owner;
    TraceCapture trace;
    auto image = LoadImageFile(dir.Write("image.img", bytes), target, owner);
    EXPECT_TRUE(image.has_value()) << (owner.boxes.empty() ? "" : owner.boxes[0].text);
    return image ? std::move(*image) : ImageFile{};
}

// An image with only its lengths and PKA flag set, as a plan reads it; no payload.
inline ImageFile ImageWithLengths(std::uint32_t app, std::uint32_t dwn, bool pka = false) {
    ImageFile image;
    image.app_length = app;
    image.dwn_length = dwn;
    image.pka = pka;
    return image;
}
