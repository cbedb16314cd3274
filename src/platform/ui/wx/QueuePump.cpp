#include "platform/ui/wx/QueuePump.h"

#include <chrono>
#include <utility>

#include <wx/evtloop.h>

#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/ModalLoop.h"

namespace platform::ui::wx {

namespace {
wxDEFINE_EVENT(EVT_QUEUE_NOTIFIED, wxThreadEvent);

// Pops a loop frame however the loop ends.
class FrameGuard {
public:
    template <class Frames, class Frame>
    FrameGuard(Frames& frames, Frame frame) : pop_([&frames] { frames.pop_back(); }) {
        frames.push_back(frame);
    }
    ~FrameGuard() { pop_(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

private:
    std::function<void()> pop_;
};
} // namespace

QueuePump::QueuePump(std::shared_ptr<MessageQueue> queue) : queue_(std::move(queue)) {
    Bind(EVT_QUEUE_NOTIFIED, &QueuePump::onNotified, this);
    deadline_.SetOwner(this);
    Bind(wxEVT_TIMER, &QueuePump::onDeadline, this);
}

QueuePump::~QueuePump() {
    deadline_.Stop();
    // Events another thread queued for us must not be delivered to a dead handler.
    DeletePendingEvents();
}

void QueuePump::notify() {
    // One queued event covers every notification until the UI thread takes it.
    if (!notified_.exchange(true)) {
        wxQueueEvent(this, new wxThreadEvent(EVT_QUEUE_NOTIFIED));
    }
}

void QueuePump::waitForEvents(std::optional<TimePoint> deadline) {
    if (notified_.exchange(false)) {
        return;
    }
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop == nullptr) {
        // No wx loop to run (wx not initialised): sleep on the queue's own signal.
        queue_->signal().waitUntil(deadline);
        return;
    }
    FrameGuard guard(frames_, Frame{Level::Wait});
    if (!deadline) {
        loop->Dispatch();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() > 0) {
        loop->DispatchTimeout(static_cast<unsigned long>(left.count()));
    }
}

void QueuePump::servePending() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    // A handler reached from a yield (a pop-up menu's loop serving the queue, say) peeks
    // too; the native loop around it delivers the events then.
    if (loop == nullptr || yielding_ || loop->IsYielding()) {
        return;
    }
    yielding_ = true;
    loop->YieldFor(wxEVT_CATEGORY_ALL);
    yielding_ = false;
}

void QueuePump::runNativeModal(const std::function<void()>& body) {
    FrameGuard guard(frames_, Frame{Level::Native});
    // Whatever came before the loop starts is served from its first iteration on.
    notified_.store(true);
    wxQueueEvent(this, new wxThreadEvent(EVT_QUEUE_NOTIFIED));
    armDeadline();
    body();
    deadline_.Stop();
}

void QueuePump::onNotified(wxThreadEvent&) {
    // In the queue's own wait this event only ended wx's loop iteration; the flag stays set
    // for that wait to see.
    serveIfNative();
}

void QueuePump::onDeadline(wxTimerEvent&) {
    serveIfNative();
}

void QueuePump::serveIfNative() {
    if (frames_.empty() || frames_.back().level != Level::Native || frames_.back().serving) {
        return;
    }
    const std::size_t depth = frames_.size();
    frames_.back().serving = true;
    // The peeks yield to wx, which may take the event of a notification that came meanwhile
    // without serving it (we are serving already): go round until none came, so that a set
    // flag always has an event on its way.
    do {
        notified_.store(false);
        RunModalLoop([] {
            Msg msg;
            return !PeekMessage(msg, PM_NOREMOVE);
        });
    } while (notified_.load());
    frames_[depth - 1].serving = false;
    armDeadline();
}

void QueuePump::armDeadline() {
    const std::optional<TimePoint> next = queue_->nextTimerDeadline();
    if (!next) {
        deadline_.Stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    deadline_.StartOnce(static_cast<int>(std::max<long long>(1, left.count())));
}

} // namespace platform::ui::wx
