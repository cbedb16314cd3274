#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Image files for the upload tests, in a temporary folder that goes away with the object.
class TestImages {
public:
    TestImages();
    ~TestImages();
    TestImages(const TestImages&) = delete;
    TestImages& operator=(const TestImages&) = delete;

    // Writes bytes to a file of that name and returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    const std::filesystem::path& dir() const { return dir_; }

    // Pattern bytes that differ from block to block, so a misplaced block shows.
    static std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed);
    // A whole image file: header (magic "Qvex") then the payload.
    static std::vector<std::uint8_t> File(std::uint8_t type, std::uint8_t pka, std::uint32_t appLength,
                                          const std::vector<std::uint8_t>& payload);
    // The payload of a file made by File.
    static std::vector<std::uint8_t> Payload(const std::vector<std::uint8_t>& file) {
        return {file.begin() + 14, file.end()};
    }

private:
    std::filesystem::path dir_;
};
