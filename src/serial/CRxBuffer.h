#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// Receive ring buffer between the serial reader thread (Put) and the response collector
// (Take). Sixteen slots hold at most 15 bytes; when it is full the oldest byte is dropped,
// so a fast sender can never block the reader.
class CRxBuffer {
public:
    static constexpr int kSlots = 16;
    static constexpr int kCapacity = kSlots - 1;

    CRxBuffer();
    CRxBuffer(const CRxBuffer&) = delete;
    CRxBuffer& operator=(const CRxBuffer&) = delete;

    // Appends one byte, dropping the oldest when 15 are held. Returns 1.
    int Put(std::uint8_t byte);
    // Removes the oldest byte into `byte` and returns 1; returns 0 and leaves `byte`
    // untouched when the buffer is empty.
    int Take(std::uint8_t& byte);
    // Bytes held, 0..15. Takes no lock: without one it is a hint that may be stale.
    int Count() const;
    // Empties the buffer.
    void Clear();

private:
    std::mutex m_mutex;
    // Atomic so that the lock-free Count() is not a data race; written only under m_mutex.
    // Put's store of m_nHead and Count's loads are sequentially consistent.
    std::atomic<int> m_nHead{0};
    std::atomic<int> m_nTail{0};
    std::array<std::uint8_t, kSlots + 1> m_data{};
};
