#include "platform/ui/headless/HeadlessBackend.h"

#include <algorithm>
#include <utility>

#include "platform/ui/Messages.h"
#include "platform/ui/ModalLoop.h"

namespace platform::ui::headless {

namespace {
constexpr int kFrame = 3;
constexpr int kCaption = 23;
// How long a script that waits leaves the queue served before it is asked again.
constexpr std::chrono::milliseconds kScriptPoll{5};
} // namespace

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::setMessageBoxScript(MessageBoxScript script) {
    std::lock_guard lock(mutex_);
    messageBoxScript_ = std::move(script);
}

void HeadlessBackend::setFileDialogScript(FileDialogScript script) {
    std::lock_guard lock(mutex_);
    fileDialogScript_ = std::move(script);
}

std::vector<MessageBoxRecord> HeadlessBackend::messageBoxes() const {
    std::lock_guard lock(mutex_);
    return messageBoxes_;
}

std::vector<FileDialogRecord> HeadlessBackend::fileDialogs() const {
    std::lock_guard lock(mutex_);
    return fileDialogs_;
}

bool HeadlessBackend::shows(Capability capability) const {
    switch (capability) {
    case Capability::DropDownLists:
        return false;
    }
    return false;
}

std::vector<PaintRecord> HeadlessBackend::paints() const {
    std::lock_guard lock(mutex_);
    return paints_;
}

void HeadlessBackend::clearPaints() {
    std::lock_guard lock(mutex_);
    paints_.clear();
}

// Must run on the dialog's own thread: FindWindowState returns null elsewhere, and the result is
// then empty. The dialog's record comes first, followed by its visible children in creation order,
// without progress bars.
std::vector<ColorRecord> HeadlessBackend::renderColors(WindowHandle dialog) {
    std::vector<ColorRecord> records;
    const WindowState* state = FindWindowState(dialog);
    if (state == nullptr) {
        return records;
    }
    records.push_back(ColorRecord{dialog, CTLCOLOR_DLG, QueryControlColors(dialog)});
    // A copy, so the loop does not depend on the live list while the colours are queried; each
    // child is looked up again for the same reason.
    const std::vector<WindowHandle> children = state->children;
    for (const WindowHandle child : children) {
        const WindowState* c = FindWindowState(child);
        if (c == nullptr || !c->visible || c->cls == WindowClass::ProgressBar) {
            continue;
        }
        UINT type = CTLCOLOR_STATIC;
        if (c->cls == WindowClass::Edit || c->cls == WindowClass::ComboBox) {
            type = CTLCOLOR_EDIT;
        } else if (c->cls == WindowClass::Button) {
            // The type bits tell button kinds apart. Push buttons ask with the button type, while
            // others, such as check boxes and radio buttons, ask as static text.
            const unsigned bs = c->style & BS_TYPEMASK;
            type = bs == BS_PUSHBUTTON || bs == BS_DEFPUSHBUTTON ? CTLCOLOR_BTN : CTLCOLOR_STATIC;
        }
        records.push_back(ColorRecord{child, type, QueryControlColors(child)});
    }
    return records;
}

void HeadlessBackend::setBaseUnits(BaseUnits units) {
    std::lock_guard lock(mutex_);
    baseUnits_ = units;
}

void HeadlessBackend::useManualClock() {
    std::lock_guard lock(mutex_);
    manualClock_ = true;
    // Manual time starts one hour after the clock's epoch and then stands still until advanceClock
    // or serveUntil moves it.
    manualNow_ = TimePoint{} + std::chrono::hours(1);
}

bool HeadlessBackend::hasManualClock() const {
    std::lock_guard lock(mutex_);
    return manualClock_;
}

void HeadlessBackend::advanceClock(std::chrono::milliseconds delta) {
    {
        std::lock_guard lock(mutex_);
        manualNow_ += delta;
    }
    // Wakes the waiting queues so that they check their timers against the new time. The lock is
    // released first because now() takes it too.
    MessageQueue::notifyAll();
}

void HeadlessBackend::serveFor(std::chrono::milliseconds duration) {
    serveUntil(nullptr, duration);
}

// Returns true once done holds and false when the time runs out. With the real clock an empty done
// serves for the whole timeout and returns false.
bool HeadlessBackend::serveUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    const TimePoint end = now() + timeout;
    if (!hasManualClock()) {
        RunModalLoop(done, end);
        return done && done();
    }
    // Simulated time: serve what is queued, then jump to the next timer deadline (or the end).
    const auto queue = MessageQueue::current();
    for (;;) {
        // A deadline of now() lets the loop serve what is due without sleeping. The end is tested
        // only afterwards, so work due exactly at the end still gets its turn.
        if (RunModalLoop(done, now())) {
            return true;
        }
        if (now() >= end) {
            return false;
        }
        const std::optional<TimePoint> next = queue->nextTimerDeadline();
        // With a timeout of 100 ms and a timer every 40 ms, the clock steps to 40, 80 and then
        // 100, since 120 lies past the end. A deadline already behind is raised to now(), so time
        // never runs backwards here.
        const TimePoint step = next && *next < end ? std::max(*next, now()) : end;
        {
            std::lock_guard lock(mutex_);
            manualNow_ = step;
        }
    }
}

TimePoint HeadlessBackend::now() const {
    std::lock_guard lock(mutex_);
    return manualClock_ ? manualNow_ : Clock::now();
}

void HeadlessBackend::queueNotified(MessageQueue&) {
    // The queue's own WakeSignal, which waitForEvents sleeps on, is already notified.
}

void HeadlessBackend::waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) {
    // With the manual clock a deadline never comes by itself: advanceClock wakes the queue.
    queue.signal().waitUntil(hasManualClock() ? std::nullopt : deadline);
}

void HeadlessBackend::servePendingEvents(MessageQueue&) {
    // Input reaches the queue directly, posted by the test or the command line.
}

void HeadlessBackend::windowCreated(const WindowState&) {}

void HeadlessBackend::windowChanged(const WindowState&, WindowChange) {}

void HeadlessBackend::windowDestroyed(const WindowState&) {}

void HeadlessBackend::painted(const WindowState& window, std::span<const DrawOp> ops) {
    std::lock_guard lock(mutex_);
    // The span only borrows the operations, so the record takes its own copy.
    paints_.push_back(PaintRecord{window.handle, std::vector<DrawOp>(ops.begin(), ops.end())});
}

BaseUnits HeadlessBackend::dialogBaseUnits(const DialogTemplate&) {
    std::lock_guard lock(mutex_);
    return baseUnits_;
}

FrameInsets HeadlessBackend::frameInsets(unsigned style, unsigned exStyle) {
    const bool framed = (style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) != 0 ||
                        (style & DS_MODALFRAME) != 0 || (exStyle & WS_EX_DLGMODALFRAME) != 0;
    if (!framed) {
        return {};
    }
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; one alone
    // gives a frame without a caption. With a caption the top is 3 + 23 = 26, and a 206 by 129
    // window leaves a 200 by 100 client area.
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    return FrameInsets{kFrame, kFrame + (caption ? kCaption : 0), kFrame, kFrame};
}

int HeadlessBackend::systemMetric(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return kScreenWidth;
    case SM_CYSCREEN:
        return kScreenHeight;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

int HeadlessBackend::showMessageBox(const MessageBoxRequest& request) {
    const MessageBoxRecord box = MessageBoxRecord::Of(request);
    std::size_t index = 0;
    MessageBoxScript script;
    {
        std::lock_guard lock(mutex_);
        index = messageBoxes_.size();
        messageBoxes_.push_back(box);
        script = messageBoxScript_;
    }
    int result = IDOK;
    if (script) {
        while ((result = script(box)) == kBoxStaysOpen) {
            serveFor(kScriptPoll);
        }
    }
    std::lock_guard lock(mutex_);
    messageBoxes_[index].result = result;
    return result;
}

std::optional<std::string> HeadlessBackend::showFileDialog(const FileDialogRequest& request) {
    const FileDialogRecord record = FileDialogRecord::Of(request);
    std::size_t index = 0;
    FileDialogScript script;
    {
        std::lock_guard lock(mutex_);
        index = fileDialogs_.size();
        fileDialogs_.push_back(record);
        script = fileDialogScript_;
    }
    std::optional<std::string> answer;
    if (script) {
        FileDialogAction action;
        while ((action = script(record)).kind == FileDialogAction::Kind::Wait) {
            serveFor(kScriptPoll);
        }
        if (action.kind == FileDialogAction::Kind::Choose) {
            answer = std::move(action.path);
        }
    }
    std::lock_guard lock(mutex_);
    fileDialogs_[index].answer = answer;
    return answer;
}

} // namespace platform::ui::headless
