// The main window's scenario table on the wx back end: native input through the X server
// into the real window, message boxes confirmed by the back end's script. The headless back
// end plays the same table in tests/app.
#include <gtest/gtest.h>

#include <wx/combo.h>

#include "MainWindowFixture.h"
#include "NativeInput.h"
#include "app/ScenarioPlayer.h"
#include "app/ScenarioTable.h"

namespace wxtest {
namespace {

// One object is both fixture and driver: the test passes itself to PlayScenario, which works the
// window through these overrides.
class WxScenarioTest : public MainWindowFixture,
                       public ScenarioDriver,
                       public ::testing::WithParamInterface<Scenario> {
protected:
    RunResult RunMainDialog(const std::vector<std::string>& ports,
                            const std::function<void(CMirrowenDlg&)>& prepare,
                            std::vector<ScriptStep> steps) override {
        // Still null when MainScript receives it; the same variable then goes to RunMainWindow.
        CMirrowenDlg* dialog = nullptr;
        auto script = MainScript(dialog);
        for (ScriptStep& step : steps) {
            if (step.awaitsTheEnd) {
                // A step that awaits the end is queued without its `done` condition; the others
                // hand theirs over by move, as `steps` is this call's own copy.
                script->UntilTheEnd(step.what, step.timeout);
            } else {
                script->Until(step.what, std::move(step.done), step.timeout);
            }
        }
        RunResult run;
        run.result = RunMainWindow(*script, ports, dialog, prepare);
        // Read after the run, these tell how far the script came and at which step it stopped.
        run.stepsComplete = script->Finished();
        run.stoppedAt = script->Current();
        return run;
    }
    void OnTrace(std::function<void(std::string_view)> hook) override {
        // An empty hook is replaced by one that does nothing, so the sink stays callable.
        platform::SetTraceSink(hook ? std::move(hook) : [](std::string_view) {});
    }

    std::function<void()> ReadyClick(CMirrowenDlg& dialog, int control) override {
        // The qualification matters: inside the class the plain name finds this member, not the
        // free function.
        return wxtest::ReadyClick(Native(dialog, control));
    }
    std::function<void()> ReadyClose(CMirrowenDlg& dialog) override {
        return ReadyCloseRequest(Frame(dialog));
    }
    void TypeText(CMirrowenDlg& dialog, int control, const std::string& text) override {
        // Typed keys go wherever the keyboard focus is, so the click on the control has to come
        // first.
        ClickWidget(Native(dialog, control));
        TypeKeys(text);
    }
    void PressKey(CMirrowenDlg& dialog, Key key) override {
        // An open list holds the keyboard itself.
        if (!ListOpen(dialog, res::IDC_COMBO_COM) && !ListOpen(dialog, res::IDC_COMBO_BAUD)) {
            // Done only with both lists closed, since moving the focus to the frame would take the
            // keyboard from an open one.
            GiveKeyboardTo(Frame(dialog));
        }
        // Any key other than Enter is sent as Escape.
        wxtest::PressKey(key == Key::Enter ? WXK_RETURN : WXK_ESCAPE);
    }
    bool HasDropDownLists() const override {
        return Backend().shows(platform::ui::Capability::DropDownLists);
    }
    // On a combo box 200 pixels wide the click lands 190 from its left edge, at half its height.
    void OpenList(CMirrowenDlg& dialog, int combo) override {
        // The list's button, at the right end of the combo box.
        ClickWidget(Native(dialog, combo), 0.95);
    }
    bool ListOpen(CMirrowenDlg& dialog, int combo) override {
        // The cast is unchecked, so `combo` must name a control that really is a wxComboCtrl.
        return static_cast<wxComboCtrl*>(Native(dialog, combo))->IsPopupShown();
    }

    std::string ShownText(CMirrowenDlg& dialog, int control) override {
        return Native(dialog, control)->GetLabel().utf8_string();
    }
    bool ShownEnabled(CMirrowenDlg& dialog, int control) override {
        // wx also reports a control as disabled while its parent is.
        return Native(dialog, control)->IsEnabled();
    }
    int BarPosition(CMirrowenDlg& dialog) override { return Bar(dialog)->getValue(); }
    std::vector<std::string> Boxes() override {
        std::vector<std::string> lines;
        for (const platform::ui::MessageBoxRecord& box : Backend().messageBoxes()) {
            // A box captioned "Error" with the text "No port" becomes "Error: No port"; the lines
            // keep the order of the records.
            lines.push_back(box.caption + ": " + box.text);
        }
        return lines;
    }
};

TEST_P(WxScenarioTest, PlaysOutAsTheTableSays) {
    const Scenario& scenario = GetParam();
    // Skipped before any window opens, so a missing capability does not count as a failure.
    if (scenario.OpensAList() && !HasDropDownLists()) {
        GTEST_SKIP() << "the back end declares no drop-down lists";
    }
    EXPECT_EQ(PlayScenario(*this, scenario), scenario.expected);
}

// Each scenario's name becomes part of its test's name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, WxScenarioTest, ::testing::ValuesIn(ScenarioTable()),
                         [](const auto& scenario) { return scenario.param.name; });

} // namespace
} // namespace wxtest
