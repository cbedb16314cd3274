// The scenario table on the headless back end: the user's actions are the messages they
// cause, posted into the dialog's queue; message boxes are confirmed by the back end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "DialogHarness.h"
#include "ScenarioPlayer.h"
#include "ScenarioTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserInput.h"
#include "res/Resource.h"
#include "support/Watchdog.h"

namespace ui = platform::ui;
namespace input = platform::ui::input;

namespace {

class HeadlessScenarioTest : public DialogHarness,
                             public ScenarioDriver,
                             public ::testing::WithParamInterface<Scenario> {
protected:
    RunResult RunMainDialog(const std::vector<std::string>& ports,
                            const std::function<void(CMirrowenDlg&)>& prepare,
                            std::vector<ScriptStep> steps) override {
        SetPorts(ports);
        // Serving the queue from a script does not turn keys into the dialog's commands as
        // its own loop does: a step that waits for the dialog to end is left to that loop,
        // and a watchdog closes a dialog that does not end.
        const bool endsByItself = !steps.empty() && steps.back().awaitsTheEnd;
        std::atomic<ui::WindowHandle> window{};
        std::optional<test_support::Watchdog> watchdog;
        if (endsByItself) {
            watchdog.emplace(steps.back().timeout, [&window] { input::Close(window.load()); });
            steps.pop_back();
        }
        RunResult run;
        std::size_t complete = 0;
        run.result = RunDialog(
            [&](CMirrowenDlg& dialog) {
                window = dialog.GetSafeHwnd();
                for (const ScriptStep& step : steps) {
                    // A step is asked until it answers true, never again after that (the
                    // serving asks once more at its end).
                    bool finished = false;
                    const bool done = ServeUntil(
                        [&] {
                            finished = finished || step.done();
                            return finished;
                        },
                        step.timeout);
                    if (!done) {
                        ADD_FAILURE() << "step timed out: " << step.what;
                        run.stoppedAt = step.what;
                        return;
                    }
                    ++complete;
                }
            },
            prepare, !endsByItself);
        const bool lingered = watchdog && watchdog->expired();
        if (lingered) {
            run.stoppedAt = "the dialog ends";
        }
        run.stepsComplete = complete == steps.size() && !lingered;
        return run;
    }
    void OnTrace(std::function<void(std::string_view)> hook) override {
        onTrace_ = std::move(hook);
    }

    std::function<void()> ReadyClick(CMirrowenDlg& dialog, int control) override {
        return [window = dialog.GetSafeHwnd(), control] { input::Click(window, control); };
    }
    std::function<void()> ReadyClose(CMirrowenDlg& dialog) override {
        return [window = dialog.GetSafeHwnd()] { input::Close(window); };
    }
    void TypeText(CMirrowenDlg& dialog, int control, const std::string& text) override {
        input::TypeText(dialog.GetSafeHwnd(), control, text);
    }
    void PressKey(CMirrowenDlg& dialog, Key key) override {
        input::PressKey(dialog.GetSafeHwnd(), key == Key::Enter ? ui::VK_RETURN : ui::VK_ESCAPE);
    }
    bool HasDropDownLists() const override { return backend_.shows(ui::Capability::DropDownLists); }
    void OpenList(CMirrowenDlg&, int) override { ADD_FAILURE() << "no drop-down lists here"; }
    bool ListOpen(CMirrowenDlg&, int) override { return false; }

    std::string ShownText(CMirrowenDlg& dialog, int control) override {
        return ControlText(dialog, control);
    }
    bool ShownEnabled(CMirrowenDlg& dialog, int control) override {
        return ControlEnabled(dialog, control);
    }
    int BarPosition(CMirrowenDlg& dialog) override {
        return ui::ProgressBar(dialog.GetDlgItem(res::IDC_PROGRESS).GetSafeHwnd()).GetPos();
    }
    std::vector<std::string> Boxes() override { return BoxLines(); }
};

TEST_P(HeadlessScenarioTest, PlaysOutAsTheTableSays) {
    const Scenario& scenario = GetParam();
    if (scenario.OpensAList() && !HasDropDownLists()) {
        GTEST_SKIP() << "the back end declares no drop-down lists";
    }
    EXPECT_EQ(PlayScenario(*this, scenario), scenario.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HeadlessScenarioTest, ::testing::ValuesIn(ScenarioTable()),
                         [](const auto& scenario) { return scenario.param.name; });

} // namespace
