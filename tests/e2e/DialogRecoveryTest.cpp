// The main dialog in this process, on the headless back end, against dovrik-sim: after an upload
// that a device fault ended, a second upload on the same dialog succeeds; and the command line's
// standard output is byte for byte the trace the dialog writes. Where the device never answers,
// the response timer runs on the back end's manual clock: once the emulator has logged the fault
// (it took the exchange's last byte and will not answer), the dialog's wait jumps to the timer's
// deadline instead of sleeping 3 s. The command line's tests wait the real time out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <optional>
#include <stop_token>
#include <thread>

#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "app/UploadJob.h"
#include "app/WindowRecorder.h"
#include "e2e/FaultCases.h"
#include "platform/Trace.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "res/Resource.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

namespace e2e {
namespace {

namespace headless = platform::ui::headless;
namespace input = platform::ui::input;
using test_support::SimProcess;
using test_support::Watchdog;
using namespace std::chrono_literals;

constexpr const char* kFailedText = "Upload failed. Please try again.";
constexpr const char* kSuccessText = "Firmware upload success !";
constexpr const char* kTimeoutCaption = "Timeout";

// A headless back end installed for one test, recording every box and confirming it at once.
class HeadlessFixture : public ::testing::Test {
protected:
    HeadlessFixture() {
        platform::ui::InstallBackend(&recorder_);
        backend_.setMessageBoxScript([this](const headless::MessageBoxRecord& box) {
            texts_.push_back(box.caption + ": " + box.text);
            return platform::IDOK;
        });
    }
    ~HeadlessFixture() override { platform::ui::InstallBackend(nullptr); }

    headless::HeadlessBackend backend_;
    WindowRecorder recorder_{backend_};
    std::vector<std::string> texts_; // dialog thread only
};

// --- A fault, then a good upload on the same dialog.

class DialogRecoveryTest : public HeadlessFixture,
                           public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DialogRecoveryTest, SecondUploadSucceeds) {
    const FaultCase& c = GetParam();
    TempDir dir;
    const std::string image = (dir.path() / "recover.img").string();
    c.kind.image.Write(image);
    // A fixed name for the port, so that a replugged device (a new emulator after a hang-up)
    // is found where the first one was.
    const std::string port = (dir.path() / "ttyDOVRIK").string();

    // Each emulator ends by itself once it has taken a whole upload, which shows it got one.
    auto sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--link", port, "--exit-after-upload", "--fault", c.Argument()});
    ASSERT_TRUE(sim->started()) << sim->error();
    std::unique_ptr<SimProcess> replugged;

    enum class Stage {
        Connecting,
        FirstUpload,
        Replugging,
        SecondUpload
    } stage = Stage::Connecting;

    // Only the response timer of the exchange that the device took and will never answer may
    // fire, and only in the first upload: every exchange before it was answered (the host sends
    // the next one only then), and the second upload is answered throughout.
    std::atomic<bool> faultLogged = false;
    std::optional<std::jthread> faultWatch;
    if (c.Unanswered()) {
        backend_.useManualClock();
        recorder_.JumpToDeadlinesWhile(
            [&] { return faultLogged.load() && stage == Stage::FirstUpload; });
        faultWatch.emplace([&](const std::stop_token& stop) {
            const std::string line = "fault index=" + std::to_string(c.index) + " ";
            while (!stop.stop_requested()) {
                if (sim->waitForLog(line, 1, 100ms)) {
                    faultLogged = true;
                    // The dialog may already sleep in its wait, with nothing to wake it.
                    platform::ui::MessageQueue::notifyAll();
                    return;
                }
            }
        });
    }

    std::optional<int> first;
    std::optional<int> second;
    std::size_t boxesAfterFirst = 0;
    // Read by the watchdog's thread.
    std::atomic<platform::ui::WindowHandle> dialog{};

    CMirrowenDlg::Hooks hooks;
    hooks.initialized = [&](CMirrowenDlg& dlg) {
        dialog = dlg.GetSafeHwnd();
        input::TypeText(dlg.GetSafeHwnd(), res::IDC_COMBO_COM, port);
        input::TypeText(dlg.GetSafeHwnd(), res::IDC_EDIT_IMAGE, image);
        input::Click(dlg.GetSafeHwnd(),
                     c.kind.target == Target::Sram ? res::IDC_RADIO_SRAM : res::IDC_RADIO_QSPI);
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
    };
    hooks.connectHandled = [&](CMirrowenDlg& dlg) {
        if (!dlg.IsConnected()) {
            if (stage == Stage::Replugging) {
                // Disconnected from the device that went away: connect to the new one.
                input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
                return;
            }
            ADD_FAILURE() << "Connect failed";
            input::Close(dlg.GetSafeHwnd());
            return;
        }
        stage = stage == Stage::Connecting ? Stage::FirstUpload : Stage::SecondUpload;
        input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
    };
    hooks.uploadHandled = [&](CMirrowenDlg& dlg) {
        if (stage == Stage::FirstUpload) {
            first = dlg.LastUploadResult();
            boxesAfterFirst = texts_.size();
            if (c.fault == "hangup") {
                // The device went away: plug in a new one, then Disconnect and Connect again.
                replugged = std::make_unique<SimProcess>(
                    std::vector<std::string>{"--link", port, "--exit-after-upload"});
                stage = Stage::Replugging;
                input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_CONNECT);
            } else {
                stage = Stage::SecondUpload;
                input::Click(dlg.GetSafeHwnd(), res::IDC_BUTTON_UPLOAD);
            }
            return;
        }
        second = dlg.LastUploadResult();
        input::Close(dlg.GetSafeHwnd());
    };

    CMirrowenApp app;
    {
        // Closing the dialog ends any pending wait.
        Watchdog watchdog(60s, [&] {
            if (const platform::ui::WindowHandle handle = dialog.load()) {
                input::Close(handle);
            }
        });
        app.RunMainDialog([&](CMirrowenDlg& dlg) { dlg.SetHooks(hooks); });
        EXPECT_FALSE(watchdog.expired()) << "the dialog did not finish in time";
    }

    EXPECT_EQ(first, 0);
    std::vector<std::string> firstBoxes(
        texts_.begin(), texts_.begin() + static_cast<std::ptrdiff_t>(boxesAfterFirst));
    std::vector<std::string> expectedFirst;
    if (c.Unanswered()) {
        ASSERT_FALSE(firstBoxes.empty());
        EXPECT_TRUE(firstBoxes.front().starts_with(std::string(kTimeoutCaption) + ": "));
        expectedFirst.push_back(firstBoxes.front());
    }
    expectedFirst.push_back(std::string("Error: ") + kFailedText);
    EXPECT_EQ(firstBoxes, expectedFirst);

    EXPECT_EQ(second, 1);
    const std::vector<std::string> secondBoxes(
        texts_.begin() + static_cast<std::ptrdiff_t>(boxesAfterFirst), texts_.end());
    EXPECT_EQ(secondBoxes, std::vector<std::string>{std::string("Info: ") + kSuccessText});

    SimProcess& device = replugged ? *replugged : *sim;
    const std::optional<int> status = device.waitExit(10s);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << device.log();
    EXPECT_TRUE(FindLine(device.logLines(), c.kind.target == Target::Sram
                                                ? "upload done target=sram"
                                                : "upload done target=qspi"))
        << device.log();
}

INSTANTIATE_TEST_SUITE_P(EveryExchange, DialogRecoveryTest, ::testing::ValuesIn(AllFaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return param.param.Name();
                         });

// --- The command line prints exactly the dialog's trace.

class TraceParityTest : public HeadlessFixture, public ::testing::WithParamInterface<ImageKind> {};

TEST_P(TraceParityTest, CommandLineOutputIsTheDialogTrace) {
    const ImageKind& kind = GetParam();
    TempDir dir;
    const std::string image = (dir.path() / "parity.img").string();
    kind.image.Write(image);

    std::string dialogTrace;
    {
        SimProcess sim;
        ASSERT_TRUE(sim.started()) << sim.error();
        const platform::TraceSink previous =
            platform::SetTraceSink([&](std::string_view text) { dialogTrace += text; });
        CMirrowenApp app;
        const UploadJobOutcome outcome = RunUploadJob(
            app, UploadJob{sim.slavePath(),
                           "230400",
                           image,
                           kind.target == Target::Sram ? ImageTarget::Sram : ImageTarget::Qspi,
                           {},
                           {}});
        platform::SetTraceSink(previous);
        ASSERT_EQ(outcome.ending, UploadEnding::Succeeded);
    }

    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), kind.target, image);
    ASSERT_TRUE(run.exited()) << Describe(run);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, dialogTrace);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TraceParityTest, ::testing::ValuesIn(ImageKinds()),
                         [](const ::testing::TestParamInfo<ImageKind>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace e2e
