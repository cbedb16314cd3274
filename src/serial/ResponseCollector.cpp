#include "serial/ResponseCollector.h"

#include "serial/CollectorWake.h"
#include "serial/TransferState.h"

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

int ResponseCollectorProc() {
    int position = 0;
    std::uint8_t lastByte = 0;
    std::uint32_t generation = g_response.Generation();
    for (;;) {
        // Read before the checks, so a wake that comes after them ends the sleep at once.
        const std::uint32_t wakes = CollectorWakeCount();
        if (!g_bCollectorRun) {
            break;
        }
        CComPort* port = g_pComPort;
        while (g_bExpectResponse && port != nullptr && port->IsRxDataAvailable() == 1) {
            if (port->ReadByte(lastByte) != 1) {
                continue;
            }
            if (g_response.Generation() != generation) {
                // g_response was cleared since the last byte: a new response begins.
                generation = g_response.Generation();
                position = 0;
            }
            g_response.Store(static_cast<std::size_t>(position), lastByte);
            ++position;
            if (position == static_cast<int>(ResponseBytes::kSize)) {
                g_bAck = g_response[0] == 1 ? 1 : 0;
                position = 0;
                // Disarmed before the latch is set: once the waiter sees the latch it may arm
                // the next exchange, and that arming must not be undone here.
                g_bExpectResponse = 0;
                g_bResponseReady = 1;
            }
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
