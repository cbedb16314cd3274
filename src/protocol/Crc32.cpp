#include "protocol/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

using Table = std::array<std::uint32_t, 256>;

// kTables[0] advances the register by one byte. kTables[k][n] is the register after byte n
// followed by k zero bytes, so eight lookups take eight bytes at once (slicing-by-8).
constexpr std::array<Table, 8> MakeTables() {
    std::array<Table, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t reg = n;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1u) != 0 ? (reg >> 1) ^ kReflectedPolynomial : reg >> 1;
        }
        tables[0][n] = reg;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

// Computed by the compiler: the tables are part of the program image, never built at run time.
constexpr std::array<Table, 8> kTables = MakeTables();
static_assert(kTables[0][1] == 0x77073096u);
static_assert(kTables[0][255] == 0x2D02EF8Du);

std::uint32_t UpdateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        reg = (reg >> 8) ^ kTables[0][(reg ^ data[i]) & 0xFFu];
    }
    return reg;
}

// Two little-endian words, loaded with memcpy: the data need not be aligned.
std::uint32_t LoadLittleEndian(const std::uint8_t* data) {
    std::uint32_t word = 0;
    std::memcpy(&word, data, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap32(word);
    }
    return word;
}

} // namespace

std::uint32_t Crc32::Update(std::uint32_t previous, const std::uint8_t* data,
                            std::uint32_t count) const {
    // Complementing on entry and exit is what lets calls chain through their results.
    std::uint32_t reg = ~previous;
    std::size_t left = count;
    for (; left >= 8; left -= 8, data += 8) {
        const std::uint32_t low = LoadLittleEndian(data) ^ reg;
        const std::uint32_t high = LoadLittleEndian(data + 4);
        reg = kTables[7][low & 0xFFu] ^ kTables[6][(low >> 8) & 0xFFu] ^
              kTables[5][(low >> 16) & 0xFFu] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xFFu] ^
              kTables[2][(high >> 8) & 0xFFu] ^ kTables[1][(high >> 16) & 0xFFu] ^
              kTables[0][high >> 24];
    }
    return ~UpdateBytewise(reg, data, left);
}
