#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// SHA-256 (FIPS 180-4), fed in pieces: what a flashing station records of the image it wrote.
class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest as 64 lowercase hex digits; ends the feeding.
    std::string hex();

private:
    void block(const unsigned char* data);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0; // bytes fed
};

// The SHA-256 of the file at path in hex: 0, or the errno value of the read that failed.
int FileSha256(const std::string& path, std::string& hex);

} // namespace cli
