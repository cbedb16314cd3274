#include "app/LineSequence.h"

#include <cerrno>
#include <string>
#include <thread>

#include "serial/CComPort.h"

namespace {

using ModemLine = platform::SerialDevice::ModemLine;

// "100" or "100ms": the pause in ms, or -1.
long WaitMs(std::string_view text) {
    if (text.ends_with("ms")) {
        text.remove_suffix(2);
    }
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    long value = 0;
    for (const char digit : text) {
        value = value * 10 + (digit - '0');
    }
    return value >= 1 && value <= kMaxWaitMs ? value : -1;
}

bool ParseStep(std::string_view text, LineStep& step) {
    if (text.starts_with("wait=")) {
        const long ms = WaitMs(text.substr(5));
        step = {LineStep::Kind::Wait, ModemLine::Dtr, std::chrono::milliseconds(ms)};
        return ms > 0;
    }
    LineStep::Kind kind = LineStep::Kind::Raise;
    if (text.starts_with('-') || text.starts_with('+')) {
        kind = text.front() == '-' ? LineStep::Kind::Drop : LineStep::Kind::Raise;
        text.remove_prefix(1);
    }
    if (text == "dtr" || text == "rts") {
        step = {kind, text == "dtr" ? ModemLine::Dtr : ModemLine::Rts, {}};
        return true;
    }
    return false;
}

} // namespace

std::string ParseLineSequence(std::string_view text, LineSequence& sequence) {
    sequence.clear();
    const std::string why =
        "'" + std::string(text) +
        "' is no line sequence: give comma-separated steps dtr, -dtr, rts, -rts, wait=MS (1 to " +
        std::to_string(kMaxWaitMs) + "), e.g. dtr,-rts,wait=100ms,rts";
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        LineStep step;
        if (!ParseStep(part, step)) {
            sequence.clear();
            return why;
        }
        sequence.push_back(step);
        if (comma == std::string_view::npos) {
            return {};
        }
        start = comma + 1;
    }
}

platform::Status PlayLineSequence(CComPort& port, const LineSequence& sequence,
                                  const LinePause& pause) {
    for (const LineStep& step : sequence) {
        if (step.kind == LineStep::Kind::Wait) {
            if (!pause) {
                std::this_thread::sleep_for(step.wait);
            } else if (!pause(step.wait)) {
                return {ECANCELED,
                        "stopped during wait=" + std::to_string(step.wait.count()) + "ms"};
            }
            continue;
        }
        if (platform::Status status =
                port.SetModemLine(step.line, step.kind == LineStep::Kind::Raise);
            !status.ok()) {
            return status;
        }
    }
    return platform::Status::success();
}
