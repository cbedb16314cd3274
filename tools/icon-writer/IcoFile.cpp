/*
 * Builds an .ico file in memory and saves it: a directory header, one entry for each picture, then
 * the PNG data. Entries and data follow the order of the vector, which is what makes the stored
 * offsets right. EncodeIco answers refused input with an empty vector, and WriteIcoFile turns that
 * into EINVAL before it touches the path.
 */
#include "icon-writer/IcoFile.h"

#include <cerrno>
#include <cstdio>

namespace icons {

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutLe16(out, value & 0xFFFFu);
    PutLe16(out, value >> 16);
}

} // namespace

std::vector<std::uint8_t> EncodeIco(const std::vector<IcoImage>& images) {
    if (images.empty() || images.size() > 0xFFFF) {
        return {};
    }
    std::vector<std::uint8_t> out;
    PutLe16(out, 0); // reserved
    PutLe16(out, 1); // an icon, not a cursor
    PutLe16(out, static_cast<std::uint32_t>(images.size()));
    // The first picture's data starts behind all the entries: with three pictures at 6 + 16 * 3 =
    // 54. Each entry stores the offset, then moves it on by its own length.
    std::size_t offset = kDirectorySize + kEntrySize * images.size();
    for (const IcoImage& image : images) {
        // Offsets and lengths are 32-bit fields. Subtracting, instead of adding the size to the
        // offset, keeps the test itself from overflowing.
        if (image.size < 1 || image.size > 256 || image.png.size() > 0xFFFFFFFFu - offset) {
            return {};
        }
        // 256 does not fit the byte: 0 stands for it.
        const auto edge = static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size);
        out.push_back(edge);
        out.push_back(edge);
        out.push_back(0); // no palette
        out.push_back(0); // reserved
        PutLe16(out, 1);  // colour planes
        PutLe16(out, 32); // bits a pixel
        PutLe32(out, static_cast<std::uint32_t>(image.png.size()));
        PutLe32(out, static_cast<std::uint32_t>(offset));
        offset += image.png.size();
    }
    for (const IcoImage& image : images) {
        out.insert(out.end(), image.png.begin(), image.png.end());
    }
    return out;
}

int WriteIcoFile(const std::string& path, const std::vector<IcoImage>& images) {
    const std::vector<std::uint8_t> bytes = EncodeIco(images);
    if (bytes.empty()) {
        return EINVAL;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return errno;
    }
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    int error = written == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
    // fclose writes out what is still buffered, so a full disk may show only here. An earlier
    // error is kept.
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

} // namespace icons
