#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Scenario.h"
#include "app/CMirrowenDlg.h"

// One step of a script played on the dialog's thread while the dialog runs: polled until it
// returns true, then the next one starts.
struct ScriptStep {
    std::string what;
    std::function<bool()> done;
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
    // The step waits for the dialog to end: it is complete once the dialog has ended, even if
    // the back end cannot poll it any more then.
    bool awaitsTheEnd = false;
};

// A back end's way to run the main dialog and to act on it as a user does. Everything but
// RunMainDialog is called on the dialog's thread, from a step or from the trace; an action
// never handles anything on the spot: its input reaches the window, and the dialog takes it
// when it next serves its messages.
class ScenarioDriver {
public:
    virtual ~ScenarioDriver() = default;

    // Runs the main dialog with this port list until it ends; `prepare` sees the dialog
    // before it opens. The steps play once the window is on the screen; one that times out
    // fails the test and closes the window. Returns DoModal's result and whether every step
    // was complete.
    struct RunResult {
        int result = 0;
        bool stepsComplete = false;
        std::string stoppedAt;
    };
    virtual RunResult RunMainDialog(const std::vector<std::string>& ports,
                                    const std::function<void(CMirrowenDlg&)>& prepare,
                                    std::vector<ScriptStep> steps) = 0;
    // Called with every piece of trace text while the dialog runs, on the printing thread.
    virtual void OnTrace(std::function<void(std::string_view)> hook) = 0;

    // The user's hand. A click and the close button are made ready on the dialog's thread
    // (where the control is on the screen) and may be done from any thread.
    virtual std::function<void()> ReadyClick(CMirrowenDlg& dialog, int control) = 0;
    virtual std::function<void()> ReadyClose(CMirrowenDlg& dialog) = 0;
    virtual void TypeText(CMirrowenDlg& dialog, int control, const std::string& text) = 0;
    enum class Key { Enter, Escape };
    virtual void PressKey(CMirrowenDlg& dialog, Key key) = 0;
    // Drop-down lists exist only where the back end draws them.
    virtual bool HasDropDownLists() const = 0;
    virtual void OpenList(CMirrowenDlg& dialog, int combo) = 0;
    virtual bool ListOpen(CMirrowenDlg& dialog, int combo) = 0;

    // The user's eye: what the window shows.
    virtual std::string ShownText(CMirrowenDlg& dialog, int control) = 0;
    virtual bool ShownEnabled(CMirrowenDlg& dialog, int control) = 0;
    virtual int BarPosition(CMirrowenDlg& dialog) = 0;
    // Every message box so far, "Caption: text"; each is confirmed with OK.
    virtual std::vector<std::string> Boxes() = 0;
};

// Plays the scenario through the driver against a fresh device emulator and returns what
// came of it. Failures of the playing itself (a step that timed out, an emulator that did
// not start) are reported to the test as they happen.
ScenarioOutcome PlayScenario(ScenarioDriver& driver, const Scenario& scenario);
