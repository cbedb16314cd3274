#include "serial/TransferState.h"

#include "serial/CollectorWake.h"

namespace {

// Arming the latch gives the collector work; disarming it gives it none, so only arming wakes
// it (the exchange disarms before every packet, the collector after every response).
void WakeCollectorOnArm() {
    if (g_bExpectResponse) {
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
