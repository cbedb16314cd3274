// The emulator's packet parser over any byte stream from the host. Input: a byte of fault count
// (low two bits), that many faults as an exchange index and a kind byte, a chunk-size seed, then
// the bytes the host sends, fed in chunks of varying size as a serial line delivers them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dovrik-sim/DeviceMemory.h"
#include "dovrik-sim/DeviceProtocol.h"
#include "dovrik-sim/FaultPlan.h"

namespace {

constexpr std::array<const char*, 8> kFaultKinds{"nak",     "silent",  "partial", "garbage",
                                                 "extra=7", "delay=1", "hangup",  "extra"};

// The sizes in which a line hands over received bytes: single bytes, a packet and more.
constexpr std::array<std::size_t, 8> kChunkSizes{1, 3, 4, 19, 20, 21, 4096, 8193};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    sim::FaultPlan faults;
    if (!input.empty()) {
        const unsigned count = input[0] & 3u;
        input = input.subspan(1);
        for (unsigned i = 0; i < count && input.size() >= 2; ++i) {
            faults.add(std::to_string(input[0]) + ":" + kFaultKinds[input[1] % kFaultKinds.size()]);
            input = input.subspan(2);
        }
    }
    std::size_t seed = 0;
    if (!input.empty()) {
        seed = input[0];
        input = input.subspan(1);
    }

    sim::DeviceMemory memory;
    sim::DeviceProtocol protocol(memory, faults);
    std::vector<sim::DeviceAction> actions;
    while (!input.empty()) {
        const std::size_t chunk = std::min(input.size(), kChunkSizes[seed++ % kChunkSizes.size()]);
        protocol.feed(input.first(chunk), actions);
        input = input.subspan(chunk);
        actions.clear();
    }
    protocol.finish(actions);
    return 0;
}
