// The response collector and the receive buffer, with received bytes arriving at any moment
// relative to the discard that fences each answered block (between its last byte and the rest),
// to the arming of the latch and to the collector's steps. Input: one step per byte, its low three
// bits the kind; a byte that arrives takes its value from the next input byte.
//
// Checked after every step, against a model of the receive buffer (15 bytes, the oldest dropped):
// the collector takes the oldest byte exactly when the latch is armed and a byte is there; a
// complete response is the four bytes it took since the last fence, none of them received before
// that fence, and it acknowledges exactly when its first byte is 1; a fence leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "serial/TransferState.h"

namespace {

struct Received {
    std::uint8_t value = 0;
    std::uint32_t fence = 0; // the number of fences before the byte arrived
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The one port object, never opened: its receive buffer is all the collector reads.
CComPort& Port() {
    static CComPort port;
    return port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_pComPort = &Port();
    DiscardReceivedBytes();
    std::deque<Received> buffer; // what the receive buffer holds, oldest first
    std::vector<Received> taken; // the response being assembled
    std::uint32_t fences = 0;

    // One step of the collector, checked against the model; whether it took a byte.
    const auto collect = [&] {
        const bool armed = g_bExpectResponse != 0;
        const bool took = CollectResponseByte();
        Check(took == (armed && !buffer.empty()));
        if (!took) {
            return false;
        }
        taken.push_back(buffer.front());
        buffer.pop_front();
        if (taken.size() < ResponseBytes::kSize) {
            Check(g_bExpectResponse != 0);
            return true;
        }
        Check(g_bResponseReady != 0 && g_bExpectResponse == 0);
        for (std::size_t i = 0; i < ResponseBytes::kSize; ++i) {
            Check(taken[i].fence == fences);
            Check(g_response[i] == taken[i].value);
        }
        Check((g_bAck != 0) == (taken[0].value == 1));
        taken.clear();
        return true;
    };

    std::span<const std::uint8_t> input(data, size);
    while (!input.empty()) {
        const std::uint8_t step = input[0] & 7u;
        input = input.subspan(1);
        switch (step) {
        case 0:
        case 1: { // a byte arrives, as the reader thread puts it
            const std::uint8_t value = input.empty() ? 0 : input[0];
            if (!input.empty()) {
                input = input.subspan(1);
            }
            Port().m_pRxBuffer->Put(value);
            if (buffer.size() == static_cast<std::size_t>(CRxBuffer::kCapacity)) {
                buffer.pop_front();
            }
            buffer.push_back({value, fences});
            break;
        }
        case 2:
        case 3: // one step of the collector
            collect();
            break;
        case 4: // the fence before a block's last byte
            DiscardReceivedBytes();
            ++fences;
            buffer.clear();
            taken.clear();
            Check(g_bExpectResponse == 0 && g_bResponseReady == 0 && g_bAck == 0);
            Check(Port().m_pRxBuffer->Count() == 0);
            for (std::size_t i = 0; i < ResponseBytes::kSize; ++i) {
                Check(g_response[i] == 0);
            }
            break;
        case 5: // the latch is armed once the last byte is out
            g_bExpectResponse = 1;
            break;
        case 6: // the wait has seen the latch
            g_bResponseReady = 0;
            break;
        default: // the collector runs until it has nothing to do, then sleeps
            while (collect()) {
            }
            Check(g_bExpectResponse == 0 || buffer.empty());
            break;
        }
        Check(Port().m_pRxBuffer->Count() == static_cast<int>(buffer.size()));
    }
    return 0;
}
