#include "serial/ResponseBytes.h"

void ResponseBytes::Clear() {
    for (auto& byte : m_bytes) {
        byte.store(0);
    }
    // After the zeroes: a collector that sees the new generation also sees them.
    m_generation.fetch_add(1);
}
