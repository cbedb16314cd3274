#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

// Image files for the upload tests, in a temporary folder that goes away with the object.
class TestImages {
public:
    // Writes bytes to a file of that name and returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return dir_.Write(name, bytes);
    }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Pattern bytes that differ from block to block, so a misplaced block shows.
    static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed);
    // A whole image file: header (magic "Qvex") then the payload.
    static std::vector<std::uint8_t> File(std::uint8_t type, std::uint8_t pka,
                                          std::uint32_t appLength,
                                          const std::vector<std::uint8_t>& payload);
    // The payload of a file made by File.
    static std::vector<std::uint8_t> Payload(const std::vector<std::uint8_t>& file) {
        return {file.begin() + 14, file.end()};
    }

private:
    TempDir dir_{"tolvane-images"};
};
