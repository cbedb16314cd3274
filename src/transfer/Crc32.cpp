#include "transfer/Crc32.h"

#include <array>

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t reg = n;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1u) != 0 ? (reg >> 1) ^ kReflectedPolynomial : reg >> 1;
        }
        table[n] = reg;
    }
    return table;
}

// Computed by the compiler: the table is part of the program image, never built at run time.
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);
static_assert(kTable[255] == 0x2D02EF8Du);

} // namespace

std::uint32_t Crc32::Update(std::uint32_t previous, const std::uint8_t* data, std::uint32_t count) const {
    // Complementing on entry and exit is what lets calls chain through their results.
    std::uint32_t reg = ~previous;
    for (std::uint32_t i = 0; i < count; ++i) {
        reg = (reg >> 8) ^ kTable[(reg ^ data[i]) & 0xFFu];
    }
    return ~reg;
}
