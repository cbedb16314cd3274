/*
 * Works out and words the line that closes an upload. FiguresOf reduces a tally snapshot to byte
 * counts, seconds and rate, and FormatUploadSummary joins those with the address ranges
 * DescribeRanges takes from the plan. Nothing here keeps state, so the same snapshot and plan give
 * the same text.
 */
#include "cli/upload/UploadSummary.h"
#include "platform/UserMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

namespace {

// Eight digits are the minimum, not a limit: a 64-bit value may take sixteen, which still fits
// with prefix and terminator in 24 bytes.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

std::string Fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

// The unit is chosen before rounding: 1023.7 gives "1024 B", while 1024 gives "1.0 KiB".
std::string FormatBytes(double bytes) {
    char text[32];
    if (bytes < 1024.0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else if (bytes < 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    }
    return text;
}

std::string FormatRate(double bytesPerSecond) {
    return FormatBytes(bytesPerSecond) + "/s";
}

UploadFigures FiguresOf(const UploadTally::Snapshot& shot, std::uint32_t baud) {
    UploadFigures figures;
    figures.confirmed = std::min(shot.confirmed, shot.total);
    figures.total = shot.total;
    // If nothing was written, seconds stays 0 and the check below avoids a division by zero,
    // leaving rate and percentage at 0.
    if (shot.firstWrite && shot.lastEvent) {
        figures.seconds = std::chrono::duration<double>(*shot.lastEvent - *shot.firstWrite).count();
    }
    // Rate, time and share all come from the one interval; a line faster than its nominal rate
    // (an adapter that ignores it, an emulator without pacing) shows what it really did.
    const double lineRate = static_cast<double>(baud) / 10.0;
    if (figures.seconds > 0.0) {
        figures.bytesPerSecond = static_cast<double>(figures.confirmed) / figures.seconds;
    }
    // A byte counts as ten bits on the line: at 115200 baud, 57,600 bytes in 6 s is 9600 of 11520
    // bytes/s, so 83 %. A baud of 0 leaves the share at 0.
    if (lineRate > 0.0) {
        figures.lineRatePercent =
            static_cast<int>(std::lround(100.0 * figures.bytesPerSecond / lineRate));
    }
    return figures;
}

std::string DescribeRanges(const UploadPlan& plan) {
    std::string text = plan.target == ImageTarget::Sram ? "SRAM " : "QSPI ";
    bool first = true;
    for (const AddressRange& range : plan.ranges) {
        // An empty range has no last address; the subtraction below would print an end before its
        // start.
        if (range.size == 0) {
            continue;
        }
        text += first ? "" : ", ";
        // The end is inclusive: 0x30010000 with size 0x2000 ends at 0x30011FFF. The 64-bit size
        // widens the sum, so it does not wrap at 4 GiB.
        text += Hex(range.first) + "-" + Hex(range.first + range.size - 1);
        first = false;
    }
    if (first) {
        text += "(nothing to write)";
    }
    return text;
}

std::string FormatUploadSummary(const UploadPlan& plan, const UploadFigures& figures,
                                bool succeeded) {
    const std::string rate = FormatRate(figures.bytesPerSecond) + ", " +
                             std::to_string(figures.lineRatePercent) + " % of line rate";
    if (succeeded) {
        return platform::Prefixed("wrote ") + WithThousands(figures.total) + " bytes to " +
               DescribeRanges(plan) + " in " + Fixed1(figures.seconds) + " s, " + rate;
    }
    return platform::Prefixed("upload failed: the board confirmed ") +
           WithThousands(figures.confirmed) + " of " + WithThousands(figures.total) +
           " bytes for " + DescribeRanges(plan) + " in " + Fixed1(figures.seconds) + " s, " + rate;
}

} // namespace cli
