#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/BoxRecords.h"
#include "platform/ui/TestHooks.h"

// The back end without a display, for the tests and the command line. Controls are plain
// state; input comes as the messages a user's actions cause (UserInput.h); message boxes and
// file dialogs are answered by scripts (TestHooks). It draws no drop-down lists.
namespace platform::ui::headless {

using ui::FileDialogRecord;
using ui::MessageBoxRecord;

struct PaintRecord {
    WindowHandle window;
    std::vector<DrawOp> ops;
};

struct ColorRecord {
    WindowHandle control; // the dialog itself for its background
    UINT ctlColorType = 0;
    ControlColors colors;
};

class HeadlessBackend final : public Backend, public TestHooks {
public:
    // Fixed metrics: base units 8 x 16 for every font, screen 1920 x 1080, icons 32 x 32
    // (small 16 x 16), frame 3 px with a 23 px caption bar.
    HeadlessBackend();
    ~HeadlessBackend() override;

    // TestHooks. Any thread may set a script or read the records. A script that waits
    // (kBoxStaysOpen, FileDialogAction::Wait) is asked again once the queue has been served for
    // 5 ms; with the manual clock that time passes on it.
    void setMessageBoxScript(MessageBoxScript script) override;
    void setFileDialogScript(FileDialogScript script) override;
    std::vector<MessageBoxRecord> messageBoxes() const override;
    std::vector<FileDialogRecord> fileDialogs() const override;
    bool shows(Capability capability) const override;

    // Paint contexts that ended, in order; cleared by clearPaints.
    std::vector<PaintRecord> paints() const;
    void clearPaints();

    // Renders the dialog's colours as a real back end would before drawing: asks for the
    // dialog's background and each visible child's colours (WM_CTLCOLOR*), and returns them.
    std::vector<ColorRecord> renderColors(WindowHandle dialog);

    void setBaseUnits(BaseUnits units);

    // From now on timers and deadlines follow a clock that only advanceClock (or serving with
    // the manual clock) moves. Call before any timer is set.
    void useManualClock();
    bool hasManualClock() const;
    // Moves the manual clock forward and wakes every queue.
    void advanceClock(std::chrono::milliseconds delta);

    // Serves the calling thread's queue as an open modal box does, for this long. With the
    // manual clock the time passes at once: the clock steps from timer deadline to deadline,
    // serving after each step.
    void serveFor(std::chrono::milliseconds duration);
    // Serves until done() is true or the timeout passes; returns done()'s last value.
    bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Backend.
    TimePoint now() const override;
    void queueNotified(MessageQueue& queue) override;
    void waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) override;
    void servePendingEvents(MessageQueue& queue) override;
    void windowCreated(const WindowState& window) override;
    void windowChanged(const WindowState& window, WindowChange change) override;
    void windowDestroyed(const WindowState& window) override;
    void painted(const WindowState& window, std::span<const DrawOp> ops) override;
    BaseUnits dialogBaseUnits(const DialogTemplate& dialog) override;
    FrameInsets frameInsets(unsigned style, unsigned exStyle) override;
    int systemMetric(int index) override;
    int showMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> showFileDialog(const FileDialogRequest& request) override;

private:
    mutable std::mutex mutex_;
    MessageBoxScript messageBoxScript_;
    FileDialogScript fileDialogScript_;
    std::vector<MessageBoxRecord> messageBoxes_;
    std::vector<FileDialogRecord> fileDialogs_;
    std::vector<PaintRecord> paints_;
    BaseUnits baseUnits_{8, 16};
    // A full-HD screen: dialogs are centred on it.
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;
    bool manualClock_ = false;
    TimePoint manualNow_{};
};

} // namespace platform::ui::headless
