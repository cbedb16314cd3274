#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/File.h"

// Where the loader takes an image's bytes from. Reads go by position, so that the header is read
// and tested before any of the payload is touched.
class ImageReader {
public:
    virtual ~ImageReader() = default;

    // The file's size when it was opened.
    virtual std::uint64_t Size() const = 0;

    // Fills out with the bytes at offset. Returns 0, or an errno value: the system's on a failed
    // read, ENODATA when the file ends before out is full (it shrank since it was opened).
    virtual int Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A regular file opened read-only. The open never blocks and nothing but a regular file is
// taken, so a FIFO, a terminal or /dev/ptmx named as an image cannot hang or be consumed.
class ImageFileReader final : public ImageReader {
public:
    explicit ImageFileReader(const std::string& path);
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    // 0 when the file is open; else the errno value of the failed open, or ENODEV when the path
    // names something other than a regular file.
    int Error() const { return error_; }

    std::uint64_t Size() const override { return size_; }
    int Read(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    platform::File file_;
    int error_ = 0;
    std::uint64_t size_ = 0;
};
