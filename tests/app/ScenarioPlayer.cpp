/*
 * Plays one scenario against a freshly started device emulator and gathers what the user saw and
 * the device received. Steps without a trace line become a script for the driver, each action
 * followed where needed by a wait for its effect. Steps with a trace line are armed instead, and
 * OnTrace sets them off while the upload runs, either on the dialog's thread or from a helper
 * thread. Once the dialog is gone, Play joins the helpers, closes the link, stops the emulator and
 * only then reads its log and memory.
 */
#include "ScenarioPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <thread>

#include "TestImages.h"
#include "platform/ui/Controls.h"
#include "res/Resource.h"
#include "serial/CComPort.h"
#include "serial/TransferState.h"
#include "support/SimProcess.h"
#include "transfer/ImageBuilder.h"

namespace {

using Key = ScenarioDriver::Key;

// Far longer than a whole 100,000-byte upload takes under a sanitizer on a busy machine; a
// bound for a broken window, not a timing expectation.
constexpr std::chrono::seconds kUploadTimeout{120};

// No port object counts as closed.
bool PortOpen() {
    const CComPort* port = g_pComPort;
    return port != nullptr && port->m_bOpen != 0;
}

std::string ActionName(UserAction action) {
    switch (action) {
    case UserAction::ChooseImage:
        return "choose the image";
    case UserAction::SelectQspi:
        return "select QSPI";
    case UserAction::ClickConnect:
        return "click Connect";
    case UserAction::ClickUpload:
        return "click Upload";
    case UserAction::ClickDisconnect:
        return "click Disconnect";
    case UserAction::CloseWindow:
        return "close the window";
    case UserAction::PressEnter:
        return "press Enter";
    case UserAction::PressEscape:
        return "press Escape";
    case UserAction::OpenComList:
        return "open the COM list";
    case UserAction::OpenBaudList:
        return "open the baud list";
    }
    return "?";
}

// An action done from the trace when its line comes. `done` is set by the hand, which may
// be a thread of its own.
struct ArmedAction {
    // The atomic member makes this type neither copyable nor movable, so it has to be built in
    // place in its container.
    explicit ArmedAction(const ScenarioStep& s) : step(s) {}
    ScenarioStep step;
    // Matching trace lines so far. Only the dialog's thread touches it, so it needs no atomic.
    int seen = 0;
    std::atomic<bool> done = false;
};

// Good for one play: armed actions, flags and outcome are never reset.
class Player {
public:
    Player(ScenarioDriver& driver, const Scenario& scenario)
        : m_driver(driver), m_scenario(scenario) {}

    ScenarioOutcome Play() {
        // The pacing arguments come first, followed by the scenario's own faults.
        std::vector<std::string> args{"--pace", std::to_string(kScenarioLineBaud)};
        args.insert(args.end(), m_scenario.deviceArgs.begin(), m_scenario.deviceArgs.end());
        test_support::SimProcess sim(args);
        // Points at a local of Play. Helper threads use it too, which is one reason they are
        // joined before Play returns.
        m_sim = &sim;
        if (!sim.started()) {
            ADD_FAILURE() << "the device emulator did not start: " << sim.error();
            return {};
        }
        const std::vector<std::uint8_t> payload = TestImages::Pattern(m_scenario.payloadSize, 7);
        std::vector<std::uint8_t> file;
        EXPECT_EQ(
            BuildImage(ImageParts{m_scenario.target, payload, std::nullopt, std::nullopt}, file),
            ImageBuildError::None);
        const TestImages images;
        m_imagePath = images.Write("app.img", file);

        // The script is complete before the dialog exists, so its steps may reach the dialog only
        // through m_dialog, at the time they run.
        std::vector<ScriptStep> steps;
        for (const ScenarioStep& step : m_scenario.steps) {
            AddSteps(step, steps);
        }
        AddEnding(steps);

        m_driver.OnTrace([this](std::string_view text) { OnTrace(text); });
        const ScenarioDriver::RunResult run = m_driver.RunMainDialog(
            {sim.slavePath()},
            [this](CMirrowenDlg& dialog) {
                // From here on OnTrace reacts; while the pointer is null it ignores every line.
                m_dialog = &dialog;
                m_dialogThread = std::this_thread::get_id();
            },
            std::move(steps));
        // The callback goes first because it can add helper threads; joining them next makes the
        // late flag and the `done` flags final before they are checked.
        m_driver.OnTrace({});
        m_hands.clear(); // joins them
        EXPECT_FALSE(m_handLate) << "a hand moved before the device had what it waited for";
        EXPECT_TRUE(run.stepsComplete) << "stopped at: " << run.stoppedAt;
        for (const ArmedAction& armed : m_armed) {
            EXPECT_TRUE(armed.done)
                << ActionName(armed.step.action) << " at \"" << armed.step.when.traceLine << "\" #"
                << armed.step.when.occurrence << " never came";
        }

        m_outcome.boxes = m_driver.Boxes();
        // The look at the window is scripted just before the player closes it. If that step never
        // ran, the dialog ended through the scenario's own actions.
        m_outcome.dialogEnded = !m_looked;
        if (m_outcome.dialogEnded) {
            m_outcome.result = run.result;
            // Has to be read before ShutdownLink, or the port would look released in every
            // scenario. When the window stayed, the look step has already stored the value.
            m_outcome.portHeld = PortOpen();
        }
        ShutdownLink();
        EXPECT_TRUE(sim.waitForHostsGone(std::chrono::seconds(20)))
            << "the emulator did not see the port closed";
        sim.stop();
        m_outcome.wire = SummariseWire(sim.events());
        const std::vector<unsigned char> memory = sim.readFile(
            m_scenario.target == ImageTarget::Sram ? "dump/sram.bin" : "dump/qspi.bin");
        // An empty payload is ruled out first, since std::search finds an empty sequence anywhere.
        // The payload may lie at any offset: this checks the content, not the address.
        m_outcome.imageOnDevice =
            !payload.empty() && std::search(memory.begin(), memory.end(), payload.begin(),
                                            payload.end()) != memory.end();
        return m_outcome;
    }

private:
    // Adds an action to the script, usually as two steps: one that acts and is finished at once,
    // and one that is polled until the effect shows. Without the second, the next action could
    // reach the window too early.
    void AddSteps(const ScenarioStep& step, std::vector<ScriptStep>& steps) {
        const std::string name = ActionName(step.action);
        if (!step.when.traceLine.empty()) {
            // Its moment comes during the upload; the window settles, or ends, after it.
            m_armed.emplace_back(step);
            return;
        }
        // A reference to the member itself, not a copy of the pointer, which is still null now.
        // The lambdas that capture it stay valid after this function returns because they refer to
        // the member.
        CMirrowenDlg*& d = m_dialog;
        ScenarioDriver& driver = m_driver;
        const auto add = [&steps](std::string what, std::function<bool()> done,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
            steps.push_back({std::move(what), std::move(done), timeout});
        };
        // The inner lambda copies `step`, as it runs long after this call; `add` is used only
        // while this function is active.
        const auto act = [this, &add, name, step] {
            add(name, [this, step] {
                Act(step.action);
                return true;
            });
        };
        switch (step.action) {
        case UserAction::ChooseImage:
            act();
            add("the dialog has the path",
                [&d, this] { return d->GetDlgItemText(res::IDC_EDIT_IMAGE) == m_imagePath; });
            break;
        case UserAction::SelectQspi:
            act();
            add("QSPI is checked", [&d] {
                return d->IsDlgButtonChecked(res::IDC_RADIO_QSPI) == platform::ui::BST_CHECKED;
            });
            break;
        case UserAction::ClickConnect:
            act();
            add("connected", [&d] { return d->IsConnected(); });
            break;
        case UserAction::ClickDisconnect:
            act();
            add("disconnected", [&d] { return !d->IsConnected(); });
            break;
        case UserAction::ClickUpload:
            // Set while the script is being built, to tell the ending that there is an upload to
            // wait for.
            m_uploadClicked = true;
            act();
            // A short upload may be over before the first look at the button, so a recorded ending
            // counts as started too.
            add("the upload started", [&d, &driver] {
                return d->LastUploadEnding().has_value() ||
                       !driver.ShownEnabled(*d, res::IDC_BUTTON_UPLOAD);
            });
            break;
        case UserAction::OpenComList:
        case UserAction::OpenBaudList:
            m_openList =
                step.action == UserAction::OpenComList ? res::IDC_COMBO_COM : res::IDC_COMBO_BAUD;
            act();
            // `combo` is copied because m_openList is changed or cleared while later steps are
            // added, before any of this runs.
            add("the list is open",
                [&d, &driver, combo = *m_openList] { return driver.ListOpen(*d, combo); });
            break;
        case UserAction::PressEnter:
        case UserAction::PressEscape:
            act();
            // Without an open list the key goes to the dialog and may end it, so there is no
            // effect to wait for here; the ending step covers it.
            if (m_openList) {
                // The key belongs to the open list.
                add("the list closed",
                    [&d, &driver, combo = *m_openList] { return !driver.ListOpen(*d, combo); });
                m_openList.reset();
            }
            break;
        case UserAction::CloseWindow:
            act();
            break;
        }
    }

    // After the user's steps: wait for the dialog to end, or for the window to settle, then
    // look at it and close it.
    void AddEnding(std::vector<ScriptStep>& steps) {
        // The condition never becomes true: the step waits for the dialog to go away, with the
        // timeout as its bound.
        if (m_scenario.expected.dialogEnded) {
            steps.push_back({"the dialog ends", [] { return false; }, kUploadTimeout, true});
            return;
        }
        CMirrowenDlg*& d = m_dialog;
        steps.push_back({"the window settles",
                         [this, &d] {
                             // With no scripted upload there is nothing to wait for. Otherwise an
                             // ending must be recorded and the Upload button enabled again.
                             const bool uploadOver =
                                 !m_uploadClicked ||
                                 (d->LastUploadEnding().has_value() &&
                                  m_driver.ShownEnabled(*d, res::IDC_BUTTON_UPLOAD));
                             // Armed actions must have had their turn as well, or the window could
                             // be closed ahead of them.
                             return uploadOver &&
                                    std::all_of(m_armed.begin(), m_armed.end(),
                                                [](const ArmedAction& a) { return a.done.load(); });
                         },
                         kUploadTimeout});
        // Reads the window while it still exists; the next step closes it.
        steps.push_back({"look at the window", [this, &d] {
                             m_outcome.connectCaption =
                                 m_driver.ShownText(*d, res::IDC_BUTTON_CONNECT);
                             m_outcome.barPosition = m_driver.BarPosition(*d);
                             m_outcome.portHeld = PortOpen();
                             m_looked = true;
                             return true;
                         }});
        steps.push_back({"close the window", [this, &d] {
                             m_driver.ReadyClose (*d)();
                             return true;
                         }});
    }

    // The hand for a click or the close button, ready to move from any thread.
    std::function<void()> Ready(UserAction action) {
        // Only clicks and the close button can be prepared this way. Any other action fails the
        // test and yields a hand that does nothing, so callers can still call the result.
        switch (action) {
        case UserAction::ClickConnect:
        case UserAction::ClickDisconnect:
            return m_driver.ReadyClick(*m_dialog, res::IDC_BUTTON_CONNECT);
        case UserAction::ClickUpload:
            return m_driver.ReadyClick(*m_dialog, res::IDC_BUTTON_UPLOAD);
        case UserAction::CloseWindow:
            return m_driver.ReadyClose(*m_dialog);
        default:
            ADD_FAILURE() << ActionName(action) << " is not an action for during the upload";
            return [] {};
        }
    }

    // Performs an action immediately, both for script steps and for armed actions that run inside
    // the trace. Clicks and closing share Ready with the helper threads.
    void Act(UserAction action) {
        CMirrowenDlg& d = *m_dialog;
        switch (action) {
        case UserAction::ChooseImage:
            m_driver.TypeText(d, res::IDC_EDIT_IMAGE, m_imagePath);
            break;
        case UserAction::SelectQspi:
            m_driver.ReadyClick(d, res::IDC_RADIO_QSPI)();
            break;
        case UserAction::ClickConnect:
        case UserAction::ClickDisconnect:
        case UserAction::ClickUpload:
        case UserAction::CloseWindow:
            Ready(action)();
            break;
        case UserAction::PressEnter:
            m_driver.PressKey(d, Key::Enter);
            break;
        case UserAction::PressEscape:
            m_driver.PressKey(d, Key::Escape);
            break;
        case UserAction::OpenComList:
            m_driver.OpenList(d, res::IDC_COMBO_COM);
            break;
        case UserAction::OpenBaudList:
            m_driver.OpenList(d, res::IDC_COMBO_BAUD);
            break;
        }
    }

    void OnTrace(std::string_view text) {
        // Only the dialog's own trace marks a point of its upload.
        if (m_dialog == nullptr || std::this_thread::get_id() != m_dialogThread) {
            return;
        }
        for (ArmedAction& armed : m_armed) {
            // The prefix is tested first, so `seen` counts matching lines only. With occurrence 2
            // the first match gives 1 and is skipped, the second fires, and the third gives 3 and
            // is skipped, so an action fires once.
            if (!text.starts_with(armed.step.when.traceLine) ||
                ++armed.seen != armed.step.when.occurrence) {
                continue;
            }
            const When& when = armed.step.when;
            // With nothing to wait for, or with `hold`, the action happens inside the trace call.
            // The upload runs on this same thread and therefore stands still until the device has
            // logged its lines.
            if (when.deviceLine.empty() || when.hold) {
                EXPECT_TRUE(when.deviceLine.empty() || DeviceLogged(when))
                    << "the device did not log " << when.deviceCount << " x " << when.deviceLine;
                Act(armed.step.action);
                armed.done = true;
            } else {
                // Ready runs here, on the dialog's thread, and only the finished hand goes to the
                // helper. The wait then takes place there while the upload carries on.
                m_hands.emplace_back([this, &armed, hand = Ready(armed.step.action)] {
                    // A timeout does not cancel the action; it is recorded, and Play reports it
                    // after joining the threads.
                    if (!DeviceLogged(armed.step.when)) {
                        m_handLate = true;
                    }
                    armed.done = true;
                    hand();
                });
            }
        }
    }

    // Blocks its caller for up to 30 seconds and returns false if the lines did not appear by
    // then.
    bool DeviceLogged(const When& when) const {
        return m_sim->waitForLog(when.deviceLine, static_cast<std::size_t>(when.deviceCount),
                                 std::chrono::seconds(30));
    }

    // Driver and scenario are held by reference and must outlive the player.
    ScenarioDriver& m_driver;
    const Scenario& m_scenario;
    const test_support::SimProcess* m_sim = nullptr;
    // Hands that wait for the device on threads of their own; the flag tells that one
    // moved without what it waited for.
    std::vector<std::jthread> m_hands;
    std::atomic<bool> m_handLate = false;
    std::string m_imagePath;
    CMirrowenDlg* m_dialog = nullptr;
    std::thread::id m_dialogThread;
    // Stable addresses: the steps refer to them.
    std::deque<ArmedAction> m_armed;
    // The list that the steps added so far leave open. Used only while the script is built, never
    // while it runs.
    std::optional<int> m_openList;
    bool m_uploadClicked = false;
    bool m_looked = false;
    ScenarioOutcome m_outcome;
};

} // namespace

// A new player for each call, so nothing carries over from one scenario to the next.
ScenarioOutcome PlayScenario(ScenarioDriver& driver, const Scenario& scenario) {
    return Player(driver, scenario).Play();
}
