#include "app/ProgressThread.h"

#include <system_error>

#include "platform/ui/Controls.h"
#include "platform/ui/Messaging.h"
#include "serial/TransferState.h"

int ProgressBarPosition(float progress) {
    // Compared as a float first: converting a value beyond int's range would be undefined.
    if (progress >= 1000.0f) {
        return 1000;
    }
    return static_cast<int>(progress);
}

ProgressThread::~ProgressThread() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        Join();
    }
}

std::jthread* ProgressThread::Start(platform::ui::WindowHandle bar) {
    if (m_thread.joinable()) {
        return nullptr;
    }
    m_finished = false;
    m_dialogQueue = platform::ui::MessageQueue::current();
    try {
        m_thread =
            std::jthread([this, bar](std::stop_token stop) { ProgressThreadProc(stop, bar); });
    } catch (const std::system_error&) {
        m_dialogQueue.reset();
        return nullptr;
    }
    return &m_thread;
}

void ProgressThread::Notify() {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        ++m_changeCount;
        // During a frame's hold-off a new value waits for the frame's end; only the end of the
        // upload cuts the hold-off short.
        wake = m_awaitingChange || !g_bActive;
    }
    if (wake) {
        m_changed.notify_all();
    }
}

void ProgressThread::Join() {
    if (!m_thread.joinable()) {
        return;
    }
    // The thread may sit in a cross-thread send to the bar, which only this thread can serve.
    while (!m_finished) {
        PumpMessages();
        if (!m_finished) {
            platform::ui::WaitMessage();
        }
    }
    m_thread.join();
    m_dialogQueue.reset();
}

unsigned ProgressThread::ProgressThreadProc(std::stop_token stop, platform::ui::WindowHandle bar) {
    const platform::ui::ProgressBar progressBar(bar);
    progressBar.SetPos(0);
    progressBar.SetBarColor(kProgressGreen);
    int shown = 0;
    unsigned seen = 0;
    while (g_bActive && !stop.stop_requested()) {
        {
            std::unique_lock lock(m_mutex);
            m_awaitingChange = true;
            m_changed.wait_for(lock, stop, kSafetyPoll, [&] { return m_changeCount != seen; });
            m_awaitingChange = false;
            seen = m_changeCount;
        }
        if (!g_bActive) {
            break;
        }
        const int position = ProgressBarPosition(g_fProgress);
        if (position != shown) {
            progressBar.SetPos(position);
            shown = position;
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, stop, kFrame, [] { return !g_bActive; });
        }
    }
    m_finished = true;
    // Ends the dialog thread's wait in Join.
    m_dialogQueue->wake();
    return 0;
}
