#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/timer.h>

namespace wxtest {

// Steps that a test plays on the UI thread while the window under test runs its loop: each
// step is polled every few milliseconds until it returns true, then the next one starts. A
// step that does not finish in time fails the test and calls the give-up action (which ends
// the dialog), so that a broken window never hangs the test.
class UiScript final : public wxEvtHandler {
public:
    using Step = std::function<bool()>;

    explicit UiScript(std::function<void()> giveUp = {}) : m_giveUp(std::move(giveUp)) {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
    }
    ~UiScript() override { m_timer.Stop(); }

    // What ends the windows under test when a step times out.
    void SetGiveUp(std::function<void()> giveUp) { m_giveUp = std::move(giveUp); }

    // A step polled until it returns true.
    UiScript& Until(std::string what, Step step,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        m_steps.push_back(Entry{std::move(what), std::move(step), timeout});
        return *this;
    }
    // An action done once.
    UiScript& Do(std::string what, std::function<void()> action) {
        return Until(std::move(what), [action = std::move(action)] {
            action();
            return true;
        });
    }

    // A last step that waits for the windows under test to end by themselves (the loop that
    // polls the script then stops): the script counts as finished while it waits. If they
    // have not ended in time, the test fails and the give-up action ends them.
    UiScript& UntilTheEnd(std::string what,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        m_endStep = m_steps.size();
        return Until(
            std::move(what), [] { return false; }, timeout);
    }

    void Start() {
        m_started = std::chrono::steady_clock::now();
        m_timer.StartOnce(kPollMs);
    }
    bool Finished() const { return m_next == m_steps.size() || (m_next == m_endStep && !m_failed); }
    // The step now running (or the one that timed out).
    std::string Current() const { return m_next == m_steps.size() ? "done" : m_steps[m_next].what; }

private:
    // Counted from the end of a poll, so that GTK's lower-priority work (drawing, idle
    // events) always gets its turn between polls.
    static constexpr int kPollMs = 15;

    struct Entry {
        std::string what;
        Step step;
        std::chrono::milliseconds timeout;
    };

    void Poll() {
        if (m_polling || m_next == m_steps.size() || m_failed) {
            return;
        }
        // A step may run a nested loop (a box opened from it): no poll nests inside it.
        m_polling = true;
        const bool done = m_steps[m_next].step();
        m_polling = false;
        if (done) {
            ++m_next;
            m_started = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - m_started > m_steps[m_next].timeout) {
            m_failed = true;
            ADD_FAILURE() << "step timed out: " << m_steps[m_next].what;
            if (m_giveUp) {
                m_giveUp();
            }
            return;
        }
        if (m_next < m_steps.size()) {
            m_timer.StartOnce(kPollMs);
        }
    }

    std::function<void()> m_giveUp;
    std::vector<Entry> m_steps;
    std::size_t m_next = 0;
    std::size_t m_endStep = SIZE_MAX;
    bool m_polling = false;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_started;
    wxTimer m_timer;
};

} // namespace wxtest
