#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/SimProcess.h"
#include "transfer/ImageFile.h"

// A scenario of the main window as a user lives it: what they do and when, how the device
// behaves, and what must come of it. The table of them (ScenarioTable.h) is played on every
// back end by ScenarioPlayer.h; each back end must give exactly the expected outcome.

enum class UserAction {
    ChooseImage, // types the image's path into the path box
    SelectQspi,
    ClickConnect,
    ClickUpload,
    ClickDisconnect, // the same button as Connect, while it reads "Disconnect"
    CloseWindow,     // the caption's close button
    PressEnter,      // with the path box focused, or into the open list
    PressEscape,
    OpenComList, // the drop-down list of a combo box, with its button
    OpenBaudList,
};

// When an action is done: at once, after the action before it took effect; or during the
// upload, when the trace prints a line starting with `traceLine` for the `occurrence`-th
// time. The device then must have logged `deviceCount` lines starting with `deviceLine`
// (what the host wrote so far has reached it) before the hand moves: with `hold`, the
// dialog's thread waits for that inside the trace, so that the action comes before the
// upload goes on; without, the upload goes on and the hand moves meanwhile.
//
// The action reaches the window as input, and the dialog takes it when it next serves its
// messages: after an SRAM piece that is the pump before the next piece; in a QSPI block, the
// wait for the block's answer.
struct When {
    std::string traceLine; // empty: at once
    int occurrence = 1;
    std::string deviceLine;
    int deviceCount = 0;
    bool hold = false;
};

struct ScenarioStep {
    UserAction action;
    When when = {};
};

// What the user sees and the device received when the scenario has played out.
struct ScenarioOutcome {
    // Every message box, "Caption: text", in order.
    std::vector<std::string> boxes;
    // What reached the device, in the emulator's words (see SummariseWire).
    std::vector<std::string> wire;
    // The dialog ended by the scenario's own doing, and DoModal's result then (0 otherwise).
    bool dialogEnded = false;
    int result = 0;
    // While the dialog stays: the Connect button's caption and the progress bar's position,
    // as the window shows them.
    std::string connectCaption;
    int barPosition = 0;
    // The port is still open once the scenario has played out.
    bool portHeld = false;
    // The device's memory holds the whole image.
    bool imageOnDevice = false;

    bool operator==(const ScenarioOutcome&) const = default;
};

void PrintTo(const ScenarioOutcome& outcome, std::ostream* out);

struct Scenario {
    std::string name;
    ImageTarget target = ImageTarget::Sram;
    std::size_t payloadSize = 0;
    // Extra arguments for the device emulator (its faults). It always runs paced, at the rate of
    // kScenarioLineBaud: a write returns once the line has carried it, as with a UART, so that the
    // device has what the host wrote before an action that waits for it.
    std::vector<std::string> deviceArgs;
    std::vector<ScenarioStep> steps;
    ScenarioOutcome expected;

    // The scenario opens a drop-down list.
    bool OpensAList() const;
};

// The emulated line's rate. The actions during an upload wait for the trace and the device's log,
// never for time, so no row needs a slow line; the pacing itself is held against the line's rate
// by the emulator's own tests (LinePaceTest). At this rate the 100,000-byte rows take 1.1 s of
// line.
inline constexpr std::uint32_t kScenarioLineBaud = 921600;

// A scenario by its name, in test output.
void PrintTo(const Scenario& scenario, std::ostream* out);

// The emulator's event lines that tell what the host sent, one short entry each (the
// packet's keep byte, a data piece's size, a check's result), repeats folded: a run of one
// entry, or of a group of two or three, that occurs n > 1 times in a row reads
// "a; b; c x n". The device's answers are left out: they depend on nothing the window does.
std::vector<std::string> SummariseWire(const std::vector<test_support::SimEvent>& events);
