#include "serial/ResponseWait.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messaging.h"
#include "serial/TransferState.h"

#include <memory>
#include <mutex>
#include <utility>

namespace {

// The queue of the thread inside WaitForResponse. Held by shared pointer, so a waker that
// has taken it can still wake it after the wait has ended.
std::mutex s_waiterMutex;
std::shared_ptr<platform::ui::MessageQueue> s_waiter;

// Makes the calling thread's queue the one to wake for as long as the wait lasts; a nested
// wait (a handler that waits inside the pump) hands it back when it ends.
class WaiterRegistration {
public:
    WaiterRegistration() {
        auto queue = platform::ui::MessageQueue::current();
        std::lock_guard lock(s_waiterMutex);
        m_previous = std::exchange(s_waiter, std::move(queue));
    }
    ~WaiterRegistration() {
        std::lock_guard lock(s_waiterMutex);
        s_waiter = std::move(m_previous);
    }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;

private:
    std::shared_ptr<platform::ui::MessageQueue> m_previous;
};

} // namespace

void WakeResponseWaiter() {
    std::shared_ptr<platform::ui::MessageQueue> queue;
    {
        std::lock_guard lock(s_waiterMutex);
        queue = s_waiter;
    }
    if (queue) {
        queue->wake();
    }
}

int WaitForResponse() {
    {
        // Registered before the first check: a latch set after the check finds the queue and
        // wakes it, and the wake is kept until the wait below takes it.
        WaiterRegistration registration;
        while (g_bActive && !g_bResponseReady) {
            PumpMessages();
            if (g_bActive && !g_bResponseReady) {
                platform::ui::WaitMessage();
            }
        }
    }
    g_bResponseReady = 0;
    return g_bAck;
}
