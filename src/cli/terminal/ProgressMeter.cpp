#include "cli/terminal/ProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "cli/upload/UploadSummary.h"
#include "platform/UserMessage.h"

namespace cli {

namespace {

constexpr int kBarCells = 30;
constexpr int kLeastBarCells = 10;
// Back to the line's start, then "erase to the end of the screen". The bar leaves the cursor at
// its own start: a terminal that rewraps its lines when it narrows keeps the cursor on the first
// row of the rewrapped bar, so this erases every row of it ("\x1b[K" at the end of the bar would
// erase only the last row and leave the rest behind).
constexpr std::string_view kErase = "\r\x1b[J";
// The widest figures the line gives: fields of fixed width keep its length, and so the bar's,
// the same from one draw to the next.
constexpr std::size_t kRateWidth = 11;    // "999.9 KiB/s"
constexpr std::size_t kTimeLeftWidth = 5; // "99:59"

// The widest FormatBytes gives for a figure from 0 to total.
std::size_t WidestBytes(std::uint64_t total) {
    std::size_t widest = FormatBytes(static_cast<double>(total)).size();
    if (total >= 1024) {
        widest = std::max(widest, FormatBytes(1023.0).size());
    }
    if (total >= 1024 * 1024) {
        widest = std::max(widest, FormatBytes(1023.95 * 1024.0).size());
    }
    return widest;
}

std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// "m:ss" up to 99:59, then hours and minutes ("11h06"): never wider than kTimeLeftWidth.
std::string FormatTimeLeft(double seconds) {
    const auto left = static_cast<long long>(std::ceil(std::clamp(seconds, 0.0, 359999.0)));
    char text[32];
    if (left < 100 * 60) {
        std::snprintf(text, sizeof text, "%lld:%02lld", left / 60, left % 60);
    } else {
        std::snprintf(text, sizeof text, "%lldh%02lld", left / 3600, left / 60 % 60);
    }
    return text;
}

} // namespace

int PercentTaken(const ProgressFigures& figures) {
    if (figures.total == 0) {
        return 100;
    }
    const std::uint64_t taken = std::min(figures.confirmed, figures.total);
    return static_cast<int>(taken * 100 / figures.total);
}

std::string FormatProgressLine(const ProgressFigures& figures, int columns) {
    const int percent = PercentTaken(figures);
    char text[64];
    std::snprintf(text, sizeof text, " %3d%% ", percent);
    std::string figuresText = text;
    figuresText +=
        PadLeft(FormatBytes(static_cast<double>(std::min(figures.confirmed, figures.total))),
                WidestBytes(figures.total)) +
        " / " + FormatBytes(static_cast<double>(figures.total));
    const bool known = figures.bytesPerSecond && figures.secondsLeft;
    figuresText +=
        " " + PadLeft(known ? FormatRate(*figures.bytesPerSecond) : "--/s", kRateWidth) + " " +
        PadLeft(known ? FormatTimeLeft(*figures.secondsLeft) : "-:--", kTimeLeftWidth) + " left";
    // A line as wide as the terminal would wrap: the last column stays free, and on a narrow
    // terminal the bar gives way to the figures first.
    int cells = kBarCells;
    if (columns > 0) {
        const int room = columns - 1 - static_cast<int>(figuresText.size()) - 2;
        cells = room < kLeastBarCells ? 0 : std::min(kBarCells, room);
    }
    std::string line;
    if (cells > 0) {
        const int filled = percent * cells / 100;
        line = "[";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(cells - filled), '-');
        line += "]";
        line += figuresText;
    } else {
        line = figuresText.substr(1);
    }
    if (columns > 1 && line.size() >= static_cast<std::size_t>(columns)) {
        line.resize(static_cast<std::size_t>(columns - 1));
    }
    return line;
}

std::string FormatProgressReport(const ProgressFigures& figures) {
    std::string line =
        platform::Prefixed(std::to_string(PercentTaken(figures)) + " % (" +
                           WithThousands(std::min(figures.confirmed, figures.total)) + " of " +
                           WithThousands(figures.total) + " bytes");
    if (figures.bytesPerSecond && figures.secondsLeft) {
        line += ", " + FormatRate(*figures.bytesPerSecond) + ", " +
                FormatTimeLeft(*figures.secondsLeft) + " left";
    }
    return line + ")";
}

ProgressMeter::ProgressMeter(Sink sink, Mode mode, Source source, Columns columns,
                             std::chrono::milliseconds period)
    : sink_(std::move(sink)), mode_(mode), source_(std::move(source)), columns_(std::move(columns)),
      ticker_(
          [this] {
              std::lock_guard lock(mutex_);
              tickLocked();
          },
          period) {}

ProgressMeter::~ProgressMeter() {
    stop();
}

void ProgressMeter::start() {
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::Off || started_) {
        return;
    }
    started_ = true;
    ticker_.start();
}

void ProgressMeter::stop() {
    ticker_.stop();
    std::lock_guard lock(mutex_);
    catchUpLocked();
    eraseLocked();
}

void ProgressMeter::printLine(std::string_view text) {
    std::lock_guard lock(mutex_);
    catchUpLocked();
    eraseLocked();
    std::string line(text);
    line += '\n';
    sink_(line);
}

void ProgressMeter::printThrough(const Sink& other, std::string_view text) {
    std::lock_guard lock(mutex_);
    eraseLocked();
    other(text);
    if (!text.empty()) {
        otherAtLineStart_ = text.back() == '\n';
    }
}

void ProgressMeter::catchUpLocked() {
    // A log's steps come before the line that follows them (the success box after 100 %); a bar
    // is erased before it anyway.
    if (mode_ == Mode::Lines && started_) {
        reportLocked(source_());
    }
}

void ProgressMeter::reportLocked(const ProgressFigures& figures) {
    // Only steps passed with bytes taken: a log gets no "0 %" line.
    const int step = PercentTaken(figures) / kLineStepPercent;
    if (figures.confirmed > 0 && step > reportedStep_) {
        reportedStep_ = step;
        sink_(FormatProgressReport(figures) + "\n");
    }
}

void ProgressMeter::tickLocked() {
    const ProgressFigures figures = source_();
    if (!figures.begun) {
        return;
    }
    if (mode_ == Mode::Lines) {
        reportLocked(figures);
        return;
    }
    if (!otherAtLineStart_) {
        return;
    }
    const std::string line = FormatProgressLine(figures, columns_ ? columns_() : 0);
    std::string text;
    if (mode_ == Mode::PaddedBar) {
        text = "\r" + line;
        // What a longer bar before left to the right of this one.
        if (barShown_ && shownWidth_ > line.size()) {
            text.append(shownWidth_ - line.size(), ' ');
        }
    } else {
        // The cursor waits at the bar's start (see kErase).
        text = std::string(kErase) + line + "\r";
    }
    sink_(text);
    // Beyond the bar the line is blank: the padding covered what the one before showed there.
    shownWidth_ = line.size();
    barShown_ = true;
}

void ProgressMeter::eraseLocked() {
    if (!barShown_) {
        return;
    }
    if (mode_ == Mode::PaddedBar) {
        sink_("\r" + std::string(shownWidth_, ' ') + "\r");
    } else {
        sink_(kErase);
    }
    barShown_ = false;
}

} // namespace cli
