#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/event.h>
#include <wx/timer.h>

#include "platform/ui/MessageQueue.h"

namespace platform::ui::wx {

// Serves the UI thread's message queue from wx's event loop. The queue stays the one source
// of truth: a notification from any thread queues one wx event (wx's thread-safe way in), and
//  - inside the queue's own blocking wait, wx's loop runs for one event and returns, so that
//    the caller takes the messages itself;
//  - inside a native modal loop (a message box, the file dialog, a pop-up menu), which wx keeps
//    dispatching queued events in, the event's handler serves the queue until it is empty,
//    and a wx timer stands in for the queue's next timer deadline;
//  - on every peek, wx delivers the native events already pending without blocking (a
//    yield); its handlers only post, so nothing of the layer runs inside it.
class QueuePump final : public wxEvtHandler {
public:
    // queue: the queue of the calling thread, which must be wx's main thread.
    explicit QueuePump(std::shared_ptr<MessageQueue> queue);
    ~QueuePump() override;
    QueuePump(const QueuePump&) = delete;
    QueuePump& operator=(const QueuePump&) = delete;

    const std::shared_ptr<MessageQueue>& queue() const { return queue_; }

    // Something was posted, sent or woken. Any thread.
    void notify();
    // Runs wx's loop for one event, or until the deadline; returns at once when a
    // notification came since the last wait. Owning thread.
    void waitForEvents(std::optional<TimePoint> deadline);
    // Lets wx deliver the native events already pending, without blocking. Does nothing
    // inside such a delivery (wx's yield does not nest). Owning thread.
    void servePending();
    // Runs a native modal loop (body), serving the queue from wx's nested loop meanwhile.
    void runNativeModal(const std::function<void()>& body);

private:
    enum class Level { Wait, Native };
    struct Frame {
        Level level;
        bool serving = false;
    };

    void onNotified(wxThreadEvent& event);
    void onDeadline(wxTimerEvent& event);
    // Serves the queue when the innermost loop is a native one that is not already doing so.
    void serveIfNative();
    void armDeadline();

    std::shared_ptr<MessageQueue> queue_;
    std::atomic<bool> notified_{false};
    std::vector<Frame> frames_;
    bool yielding_ = false;
    wxTimer deadline_;
};

} // namespace platform::ui::wx
