#include "cli/ProgressMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace cli {

namespace {

constexpr float kFull = 1000.0f;
// The procedures set 20 before the first byte goes out and spread the rest over the payload.
constexpr float kStart = 20.0f;
constexpr int kBarCells = 30;
// Carriage return and "erase to end of line": the bar always owns the whole current line.
constexpr std::string_view kErase = "\r\x1b[K";

// The unit is chosen from the unrounded value; 1536 gives "1.5 KiB".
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

} // namespace

std::string FormatProgressLine(float progress, std::uint64_t totalBytes,
                               std::chrono::duration<double> elapsed) {
    // NaN would slip through clamp; the window treats anything unknown as empty too.
    const float shown = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, kFull);
    const double sentShare =
        std::clamp((static_cast<double>(shown) - kStart) / (kFull - kStart), 0.0, 1.0);
    const double sent = std::floor(sentShare * static_cast<double>(totalBytes));
    const int cells = static_cast<int>(shown) * kBarCells / static_cast<int>(kFull);

    std::string line = "[";
    line.append(static_cast<std::size_t>(cells), '#');
    line.append(static_cast<std::size_t>(kBarCells - cells), '-');
    line += "]";

    char text[64];
    std::snprintf(text, sizeof text, " %3d%%  ", static_cast<int>(shown) / 10);
    line += text;
    line += FormatBytes(sent) + " / " + FormatBytes(static_cast<double>(totalBytes));

    const double seconds = elapsed.count();
    if (sent > 0.0 && seconds > 0.0) {
        const double rate = sent / seconds;
        const auto left =
            static_cast<long long>(std::ceil((static_cast<double>(totalBytes) - sent) / rate));
        std::snprintf(text, sizeof text, "  %s/s  %lld:%02lld left", FormatBytes(rate).c_str(),
                      left / 60, left % 60);
        line += text;
    } else {
        line += "  --/s  -:-- left";
    }
    return line;
}

ProgressMeter::ProgressMeter(Sink sink, bool drawBar, Source source, std::uint64_t totalBytes,
                             std::chrono::milliseconds period)
    : sink_(std::move(sink)), drawBar_(drawBar), source_(std::move(source)),
      totalBytes_(totalBytes), period_(period) {}

ProgressMeter::~ProgressMeter() {
    // The thread uses the members, so it must be joined before they go. The erase in stop() may
    // still call the sink, so whatever the sink writes to has to outlive the meter.
    stop();
}

void ProgressMeter::start() {
    std::lock_guard lock(mutex_);
    if (!drawBar_ || started_) {
        return;
    }
    started_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void ProgressMeter::stop() {
    {
        // Released before the join, because the thread needs the mutex to leave its wait. Setting
        // the flag under it keeps the wake-up from falling between the thread's check and its
        // sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    // Only after the join, when no tick can draw the bar again.
    eraseLocked();
}

void ProgressMeter::printLine(std::string_view text) {
    std::lock_guard lock(mutex_);
    eraseLocked();
    std::string line(text);
    line += '\n';
    sink_(line);
}

void ProgressMeter::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        drawLocked();
        wake_.wait_for(lock, period_, [this] { return stopping_; });
    }
}

void ProgressMeter::drawLocked() {
    const float progress = source_();
    const auto now = Clock::now();
    // The rate counts from the last moment before data went out (the value still at its start
    // mark), not from the connect or the first exchange and its settle delay.
    if (progress <= kStart) {
        dataStart_ = now;
    }
    const auto elapsed = progress <= kStart ? Clock::duration::zero() : now - dataStart_;
    std::string text(kErase);
    text += FormatProgressLine(progress, totalBytes_, elapsed);
    sink_(text);
    barShown_ = true;
}

void ProgressMeter::eraseLocked() {
    if (barShown_) {
        sink_(kErase);
        barShown_ = false;
    }
}

} // namespace cli
