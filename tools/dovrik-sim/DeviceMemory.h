#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The board's memory as far as uploads reach it: SRAM and the QSPI flash window. Each region keeps
// the bytes from its base up to the highest byte written; what lies between written spans reads as
// the region's fill value (0x00 for SRAM, 0xFF for erased flash).
class DeviceMemory {
public:
    enum class Region { Sram, Qspi };

    static constexpr std::uint32_t kSramBase = 0x20000000;
    static constexpr std::uint32_t kSramSize = 0x01000000;
    // Uploads never write below the PKA block, so the flash image starts there.
    static constexpr std::uint32_t kQspiBase = 0x30010000;
    static constexpr std::uint32_t kQspiSize = 0x00FF0000;
    static constexpr std::uint32_t kPkaBlock = 0x30010000;
    static constexpr std::uint32_t kPkaBlockSize = 0x2000;
    static constexpr std::uint32_t kApplicationArea = 0x30020000;

    // True when [addr, addr + length) lies inside the region (a zero length needs addr inside).
    static bool contains(Region region, std::uint32_t addr, std::uint32_t length);

    // Stores data at addr; false (and nothing stored) unless it lies wholly inside one region.
    bool write(std::uint32_t addr, std::span<const std::uint8_t> data);

    // The region from its base up to the highest byte written so far.
    std::span<const std::uint8_t> image(Region region) const;

    // Writes sram.bin and qspi.bin (each region's image) into dir, creating dir if needed. Each
    // file is written under a temporary name and renamed, so a reader never sees half a file.
    // Returns 0 or the errno of the step that failed.
    int dump(const std::string& dir) const;

private:
    std::vector<std::uint8_t> sram_;
    std::vector<std::uint8_t> qspi_;
};

} // namespace sim
