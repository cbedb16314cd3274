#include "serial/CRxBuffer.h"

namespace {

int Next(int position) {
    return (position + 1) % CRxBuffer::kSlots;
}

} // namespace

CRxBuffer::CRxBuffer() {
    Clear();
}

int CRxBuffer::Put(std::uint8_t byte) {
    std::lock_guard lock(m_mutex);
    if (Count() == kCapacity) {
        m_nTail.store(Next(m_nTail.load(std::memory_order_relaxed)), std::memory_order_relaxed);
    }
    const int head = m_nHead.load(std::memory_order_relaxed);
    m_data[static_cast<std::size_t>(head)] = byte;
    // Sequentially consistent, as Count() reads it: arming the response latch reads the count
    // after its store, this store comes before the collector's wake, and so one of the two
    // sees the other (TransferState.cpp).
    m_nHead.store(Next(head));
    return 1;
}

int CRxBuffer::Take(std::uint8_t& byte) {
    std::lock_guard lock(m_mutex);
    if (Count() == 0) {
        return 0;
    }
    const int tail = m_nTail.load(std::memory_order_relaxed);
    byte = m_data[static_cast<std::size_t>(tail)];
    m_nTail.store(Next(tail), std::memory_order_relaxed);
    return 1;
}

int CRxBuffer::Count() const {
    const int head = m_nHead.load();
    const int tail = m_nTail.load();
    return (head - tail + kSlots) % kSlots;
}

void CRxBuffer::Clear() {
    std::lock_guard lock(m_mutex);
    m_nHead.store(0, std::memory_order_relaxed);
    m_nTail.store(0, std::memory_order_relaxed);
    m_data.fill(0);
}
