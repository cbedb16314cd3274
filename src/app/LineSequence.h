#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/SerialDevice.h"

class CComPort;

// A sequence of modem-line changes and pauses around an upload, for boards whose reset or boot
// pins hang on DTR and RTS: "dtr" (or "+dtr") raises DTR, "-dtr" drops it, likewise "rts" and
// "-rts"; "wait=N" or "wait=Nms" pauses N ms (1 to kMaxWaitMs). Steps are comma-separated and
// run in the order given.
struct LineStep {
    enum class Kind { Raise, Drop, Wait };
    Kind kind = Kind::Wait;
    platform::SerialDevice::ModemLine line = platform::SerialDevice::ModemLine::Dtr;
    std::chrono::milliseconds wait{0};

    bool operator==(const LineStep&) const = default;
};
using LineSequence = std::vector<LineStep>;

inline constexpr long kMaxWaitMs = 10000;

// Parses text into sequence; returns why it is no sequence, or an empty string.
std::string ParseLineSequence(std::string_view text, LineSequence& sequence);

// Pauses the calling thread for the time given; returns false when the pause was cut short
// (a stop), true when the time passed.
using LinePause = std::function<bool(std::chrono::milliseconds)>;

// Carries the steps out on the open port, in order, pausing on the calling thread through pause
// (empty: the whole time, uninterrupted). The first change the line refuses ends the sequence
// with its status; a pause cut short ends it with ECANCELED.
platform::Status PlayLineSequence(CComPort& port, const LineSequence& sequence,
                                  const LinePause& pause = {});
