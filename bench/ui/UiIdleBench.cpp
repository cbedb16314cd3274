// The CPU a UI thread uses while it sits in a modal loop with the 3000 ms response timer armed,
// in the dialog's own loop and under an open message box; and the cost of one cross-thread
// SendMessage (the progress thread sends one per millisecond). Exits 1 when idle use reaches
// 1 % of a core.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/headless/HeadlessBackend.h"

namespace ui = platform::ui;
using namespace std::chrono_literals;

namespace {

constexpr int kProgress = 1010;
constexpr ui::ControlTemplate kControls[] = {
    {kProgress, ui::ControlClass::ProgressBar, "", 0, 7, 68, 278, 7, ui::PBS_SMOOTH},
};
constexpr ui::DialogTemplate kTemplate{
    .id = 1,
    .caption = "bench",
    .style = ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU,
    .cx = 312,
    .cy = 153,
    .font = {"Segoe UI Symbol", 9, 400, false},
    .controls = kControls,
    .initData = {},
};

// Counts only the calling thread's CPU time, so both readings of a measurement must be taken on
// the thread that runs the dialog.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class BenchDialog : public ui::Dialog {
public:
    BenchDialog() : Dialog(kTemplate) {}
    int timerMessages = 0;
    std::function<void()> whenOpen;

    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        // The call is queued instead of made here, so whenOpen runs from the message loop once
        // this function has returned. It must be set before DoModal, because calling an empty
        // std::function throws.
        ui::MessageQueue::current()->postCall([this] { whenOpen(); });
        return true;
    }
    void OnTimer(ui::UINT_PTR id) {
        ++timerMessages;
        Dialog::OnTimer(id);
    }

protected:
    const ui::MessageMapBase* GetMessageMap() const override {
        static const ui::MessageMap<BenchDialog> map{ui::OnTimer(&BenchDialog::OnTimer)};
        return &map;
    }
};

// The times are in seconds; timers counts the timer messages the dialog handled during the run.
struct Idle {
    double cpu;
    double wall;
    int timers;
};

// Runs the dialog's loop (or an open box's loop) for `duration` with timer 2 at 3000 ms.
Idle measureIdle(ui::headless::HeadlessBackend& backend, std::chrono::milliseconds duration,
                 bool underMessageBox) {
    BenchDialog dlg;
    Idle idle{};
    std::thread closer;
    double cpu0 = 0;
    auto wall0 = std::chrono::steady_clock::now();
    // Capturing by reference is fine here: DoModal runs this and returns before any of the
    // captured locals goes away.
    dlg.whenOpen = [&] {
        dlg.SetTimer(2, 3000);
        const ui::WindowHandle hwnd = dlg.GetSafeHwnd();
        // The baselines are read once the dialog is open and its timer set, which keeps the cost
        // of opening it out of the figures.
        cpu0 = threadCpuSeconds();
        wall0 = std::chrono::steady_clock::now();
        if (underMessageBox) {
            backend.setMessageBoxScript([&](const ui::headless::MessageBoxRecord&) {
                // The script holds the box open by serving messages for the whole duration; its
                // return value then becomes the answer that closes the box.
                backend.serveFor(duration);
                return ui::IDOK;
            });
            dlg.MessageBox("1. Disconnect the COM port", "Timeout", platform::MB_ICONERROR);
            dlg.EndDialog(ui::IDOK);
        } else {
            // The waiting happens on a second thread, so the UI thread stays in its own loop and
            // the sleeper's CPU time is not counted.
            closer = std::thread([hwnd, duration] {
                std::this_thread::sleep_for(duration);
                // Posting does not wait for the dialog. The message has the form of a click on OK,
                // which ends the modal loop.
                ui::PostMessage(hwnd, ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED));
            });
        }
    };
    dlg.DoModal();
    idle.cpu = threadCpuSeconds() - cpu0;
    idle.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // The message box case never starts the closer. In the other case the join is required, since
    // destroying a joinable std::thread terminates the process.
    if (closer.joinable()) {
        closer.join();
    }
    // A 7000 ms run has room for two ticks of the 3000 ms timer, at about 3000 and 6000 ms.
    idle.timers = dlg.timerMessages;
    return idle;
}

// Gives the mean time of one send, in microseconds, while this thread serves the messages from the
// dialog's loop. sends must be above zero, as it is the divisor.
double measureSendMicros(int sends) {
    BenchDialog dlg;
    double micros = 0;
    std::thread sender;
    dlg.whenOpen = [&] {
        const ui::ProgressBar bar(dlg.GetDlgItem(kProgress).GetSafeHwnd());
        const ui::WindowHandle hwnd = dlg.GetSafeHwnd();
        // bar and hwnd are copied because they are locals of whenOpen, which returns while the
        // thread still runs. micros and sends can be references because the function joins the
        // thread before it returns.
        sender = std::thread([&, bar, hwnd] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < sends; ++i) {
                // The position cycles through 0 to 99, so each send differs from the one before
                // it.
                ui::SendMessage(bar.GetSafeHwnd(), ui::PBM_SETPOS, static_cast<ui::WPARAM>(i % 100),
                                0);
            }
            micros =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count() /
                sends;
            ui::PostMessage(hwnd, ui::WM_COMMAND, ui::MAKEWPARAM(ui::IDOK, ui::BN_CLICKED));
        });
    };
    dlg.DoModal();
    // The join must come before micros is read: it makes the sender's write visible here.
    sender.join();
    return micros;
}

} // namespace

int main() {
    ui::headless::HeadlessBackend backend;
    // The backend has to be in place before the first dialog, and it is uninstalled while the
    // object still exists.
    ui::InstallBackend(&backend);

    const Idle loop = measureIdle(backend, 7000ms, false);
    const Idle box = measureIdle(backend, 7000ms, true);
    const double send = measureSendMicros(20000);
    ui::InstallBackend(nullptr);

    const auto report = [](const char* what, const Idle& idle) {
        // For example, 35 ms of CPU in 7000 ms of wall time is 0.5 %.
        const double percent = 100.0 * idle.cpu / idle.wall;
        std::printf("%-40s %8.3f ms CPU in %6.0f ms = %6.4f %% of a core (%d timer messages)\n",
                    what, idle.cpu * 1e3, idle.wall * 1e3, percent, idle.timers);
        return percent;
    };
    const double p1 = report("modal dialog loop, 3000 ms timer armed:", loop);
    const double p2 = report("open message box loop, same timer:", box);
    std::printf("%-40s %8.2f us per send\n", "cross-thread SendMessage(PBM_SETPOS):", send);
    // Only the two idle figures decide the exit code; the send cost is just printed.
    return p1 < 1.0 && p2 < 1.0 ? 0 : 1;
}
