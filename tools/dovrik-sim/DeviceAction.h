#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sim {

enum class UploadTarget { Sram, Qspi };

// One line for the event log.
struct LogLine {
    std::string text;
};

// Bytes for the host, sent after every earlier action's bytes and no sooner than delayMs after
// the moment the device decided to send them.
struct SendBytes {
    std::vector<std::uint8_t> bytes;
    std::uint32_t delayMs = 0;
};

// The line goes away (the adapter is pulled) once every earlier byte has been sent.
struct HangUp {};

// An upload has been closed by its final packet.
struct UploadDone {
    UploadTarget target = UploadTarget::Sram;
};

// What the device does in response to received bytes, in the order it does it.
using DeviceAction = std::variant<LogLine, SendBytes, HangUp, UploadDone>;

} // namespace sim
