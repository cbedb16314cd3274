#include "serial/ResponseCollector.h"

#include "serial/CollectorWake.h"
#include "serial/TransferState.h"

#include <cstdint>
#include <mutex>
#include <system_error>

void StartCollectorThread() {
    g_bCollectorRun = 1;
    g_bExpectResponse = 0;
    g_bResponseReady = 0;
    g_bAck = 0;
    if (g_hCollectorThread.joinable()) {
        return;
    }
    try {
        g_hCollectorThread = std::thread([] { ResponseCollectorProc(); });
    } catch (const std::system_error&) {
        // Without a collector no response is ever taken: every exchange ends by time-out.
    }
}

namespace {

// The collector's own values, kept for its whole life: the position in the response being
// assembled (bytes taken so far) and the last byte taken. Every step holds the mutex from the
// take to the store, and so does a discard: a byte is never taken before a discard and stored
// after it.
std::mutex s_stepMutex;
int s_position = 0;
std::uint8_t s_lastByte = 0;
std::uint32_t s_generation = 0;

} // namespace

bool CollectResponseByte() {
    std::lock_guard lock(s_stepMutex);
    CComPort* port = g_pComPort;
    if (!g_bExpectResponse || port == nullptr || port->IsRxDataAvailable() != 1) {
        return false;
    }
    if (port->ReadByte(s_lastByte) != 1) {
        return true; // the count was a stale hint; look again
    }
    if (g_response.Generation() != s_generation) {
        // g_response was cleared since the last byte: a new response begins.
        s_generation = g_response.Generation();
        s_position = 0;
    }
    g_response.Store(static_cast<std::size_t>(s_position), s_lastByte);
    ++s_position;
    if (s_position == static_cast<int>(ResponseBytes::kSize)) {
        g_bAck = g_response[0] == 1 ? 1 : 0;
        s_position = 0;
        // Disarmed before the latch is set: once the waiter sees the latch it may arm the next
        // exchange, and that arming must not be undone here.
        g_bExpectResponse = 0;
        g_bResponseReady = 1;
    }
    return true;
}

void DiscardReceivedBytes() {
    std::lock_guard lock(s_stepMutex);
    g_bExpectResponse = 0;
    if (CComPort* port = g_pComPort; port != nullptr) {
        port->DiscardInput();
    }
    g_response.Clear();
    s_generation = g_response.Generation();
    s_position = 0;
    g_bAck = 0;
    g_bResponseReady = 0;
}

int ResponseCollectorProc() {
    for (;;) {
        // Read before the checks, so a wake that comes after them ends the sleep at once.
        const std::uint32_t wakes = CollectorWakeCount();
        if (!g_bCollectorRun) {
            break;
        }
        while (CollectResponseByte()) {
        }
        WaitForCollectorWake(wakes);
    }
    return 0;
}

void StopCollectorThread() {
    g_bCollectorRun = 0;
    if (g_hCollectorThread.joinable()) {
        g_hCollectorThread.join();
    }
    g_pProgressThread = nullptr;
}
