#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/MessageBox.h"
#include "transfer/ImageReader.h"

// An image file held in the fuzzer's input: the loader reads it as it would read the file.
class MemoryImageReader : public ImageReader {
public:
    explicit MemoryImageReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const override { return bytes_.size(); }
    int Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
            return ENODATA;
        }
        if (!out.empty()) {
            std::memcpy(out.data(), bytes_.data() + offset, out.size());
        }
        return 0;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Takes the message boxes of a load without showing them.
class SilentOwner : public platform::MessageBoxOwner {
public:
    int showMessageBox(std::string_view, std::string_view, unsigned) override {
        return platform::IDOK;
    }
};
