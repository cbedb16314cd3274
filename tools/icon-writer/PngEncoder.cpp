/*
 * Builds a complete PNG file in memory from a canvas and can write it to disk. The pixel rows are
 * gathered into one raw buffer, wrapped in a zlib stream that stores them unchanged, and framed in
 * chunks with a length and a CRC. The target file is opened only after the encoding is done.
 */
#include "icon-writer/PngEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "protocol/Crc32.h"

namespace icons {

namespace {
// A stored block gives its length in 16 bits, so this is the most one block can hold.
constexpr std::size_t kStoredBlockMax = 65535;

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    // An index, not a pointer, because the inserts below may move the buffer. The length written
    // above counts the data alone, so IEND has length 0.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The chunk's CRC covers its type and data.
    const std::uint32_t crc =
        Crc32().Update(0, out.data() + typeAt, static_cast<std::uint32_t>(out.size() - typeAt));
    PutBe32(out, crc);
}

// Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half. The single
// byte 0x61 gives a = b = 98, hence 0x00620062.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets its final block. 70000 bytes become a
    // block of 65535 and a last one of 4465.
    do {
        const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(length);
        // The length is followed by its complement, both low byte first, unlike PutBe32: 4465
        // (0x1171) is written 71 11 8E EE.
        const auto nlen = static_cast<std::uint16_t>(~len);
        out.push_back(static_cast<std::uint8_t>(len));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(nlen));
        out.push_back(static_cast<std::uint8_t>(nlen >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    PutBe32(out, Adler32(raw));
    return out;
}
} // namespace

std::vector<std::uint8_t> EncodePng(const res::art::Canvas& canvas, PngColour colour) {
    const std::size_t channels = colour == PngColour::Rgba ? 4 : 3;
    const auto width = static_cast<std::size_t>(canvas.Width());
    const auto height = static_cast<std::size_t>(canvas.Height());
    const std::vector<std::uint8_t>& pixels = canvas.Pixels();

    // Each row starts with filter type 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(height * (1 + width * channels));
    for (std::size_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::size_t x = 0; x < width; ++x) {
            // The canvas holds four bytes a pixel whatever the output; Rgb copies the first three.
            const std::uint8_t* p = &pixels[(y * width + x) * 4];
            raw.insert(raw.end(), p, p + channels);
        }
    }

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBe32(header, static_cast<std::uint32_t>(width));
    PutBe32(header, static_cast<std::uint32_t>(height));
    header.push_back(8);                                 // bit depth
    header.push_back(colour == PngColour::Rgba ? 6 : 2); // colour type
    header.insert(header.end(), {0, 0, 0});              // deflate, filter 0, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});
    return png;
}

int WritePngFile(const std::string& path, const res::art::Canvas& canvas, PngColour colour) {
    const std::vector<std::uint8_t> bytes = EncodePng(canvas, colour);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return errno;
    }
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // EIO stands in when errno is 0, so a short write is never returned as success.
    int error = written == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
    // Closing flushes buffered bytes, so a full disk may show only here. An earlier write error is
    // kept.
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

} // namespace icons
