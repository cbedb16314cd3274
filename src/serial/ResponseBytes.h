#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The four bytes of the last response, in arrival order. The collector stores them one at
// a time; the upload procedures clear them before each exchange and print them. Every Clear
// begins a new generation, and the collector restarts at byte 0 when it sees one, so a
// response left partial by an abandoned exchange never shifts the next one.
class ResponseBytes {
public:
    static constexpr std::size_t kSize = 4;

    constexpr ResponseBytes() = default;
    ResponseBytes(const ResponseBytes&) = delete;
    ResponseBytes& operator=(const ResponseBytes&) = delete;

    std::uint8_t operator[](std::size_t index) const { return m_bytes[index].load(); }

    // Zeroes the four bytes, then begins a new generation.
    void Clear();
    std::uint32_t Generation() const { return m_generation.load(); }
    // The collector's store of one received byte.
    void Store(std::size_t index, std::uint8_t byte) { m_bytes[index].store(byte); }

private:
    std::array<std::atomic<std::uint8_t>, kSize> m_bytes{};
    std::atomic<std::uint32_t> m_generation{0};
};
