#include "serial/TransferState.h"

#include "serial/CollectorWake.h"

namespace {

// Arming the latch gives the collector work only when a byte is already waiting; otherwise the
// reader wakes it when the byte comes. The arming store, the count read after it, the reader's
// store of the byte and its wake are all sequentially consistent: either this read sees the byte,
// or the collector, woken after the byte was stored, sees the latch armed. Disarming (before
// every packet, and by the collector after every response) gives it no work at all.
void WakeCollectorOnArm() {
    if (!g_bExpectResponse) {
        return;
    }
    CComPort* port = g_pComPort;
    if (port == nullptr || port->IsRxDataAvailable() == 1) {
        WakeCollector();
    }
}

} // namespace

SharedValue<std::jthread*> g_pProgressThread;
SharedValue<CComPort*> g_pComPort;
SharedValue<Crc32*> g_pCrc32;
std::thread g_hCollectorThread;

SharedValue<int> g_bCollectorRun{WakeCollector};
SharedValue<int> g_bExpectResponse{WakeCollectorOnArm};
SharedValue<int> g_bResponseReady{WakeResponseWaiter};
SharedValue<int> g_bAck;
SharedValue<int> g_bActive{WakeResponseWaiter};
ResponseBytes g_response;
SharedValue<float> g_fProgress;

namespace {

// Defined after g_hCollectorThread, so destroyed before it: a process that ends without
// ShutdownLink (the dialog's Enter and Escape) stops the collector here instead of aborting
// on a thread object that still runs.
struct CollectorStopAtExit {
    ~CollectorStopAtExit() { StopCollectorThread(); }
} s_collectorStopAtExit;

} // namespace

int ResetResponse() {
    CComPort* port = g_pComPort;
    if (port == nullptr || !port->m_bOpen) {
        return 0;
    }
    g_response.Clear();
    port->m_pRxBuffer->Clear();
    return 1;
}

void ShutdownLink() {
    g_bExpectResponse = 0;
    g_bCollectorRun = 0;
    g_bResponseReady = 0;
    if (g_pComPort != nullptr && g_pComPort->m_bOpen) {
        g_pComPort->Close();
    }
    // The collector reads through g_pComPort, so it must be gone before the object is.
    StopCollectorThread();
    if (g_pComPort != nullptr) {
        delete g_pComPort;
        g_pComPort = nullptr;
    }
}
