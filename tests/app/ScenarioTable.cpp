#include "ScenarioTable.h"

#include "platform/ui/Messages.h"

namespace {

using enum UserAction;

const std::string kSuccess = "Info: Firmware upload success !";
const std::string kFailed = "Error: Upload failed. Please try again.";
const std::string kTimeout = "Timeout: 1. Disconnect the COM port\r\n2. Remove the USB cable\r\n"
                             "3. Re-connect your Dovrik and PC \r\n3. Please try again";

// 24 pieces of 4096 bytes and one of 1696; 12 blocks of 8192 bytes and one of 1696. At
// kScenarioLineBaud a piece takes about 44 ms on the line, a block 89 ms.
constexpr std::size_t kPayload = 100000;

const std::vector<std::string> kSramWhole = {"update keep=00", "data n=4096 x24",
                                             "data n=1696",    "verify result=ok",
                                             "update keep=00", "upload done target=sram"};
const std::vector<std::string> kQspiWhole = {"update keep=11; data n=8192; verify result=ok x12",
                                             "update keep=11",
                                             "data n=1696",
                                             "verify result=ok",
                                             "update keep=01",
                                             "update keep=00",
                                             "upload done target=qspi"};

// The twelfth piece has been written and has reached the device; the pump that follows it
// takes the input, and none of the thirteen pieces left goes out.
const When kSramHalfWay{"[SEND] [11] data split", 1, "data n=4096", 12, true};
const std::vector<std::string> kSramHalf = {"update keep=00", "data n=4096 x12"};

// Block 6's packet was answered; its data goes out, and once the device has it all, the
// wait for the data's answer (held back 2.5 s by the device, inside the 3 s response time)
// takes the input. The hand moves on its own thread once the device logged the data, so the
// hold-back is its time to reach the window on a loaded machine; no test waits it out, as the
// input ends the wait.
const When kQspiBlock6{"RECV : response ack", 7, "data n=8192", 7, false};
const std::vector<std::string> kQspiHeldBack = {"--fault", "13:delay=2500"};
const std::vector<std::string> kQspiToBlock6 = {"update keep=11; data n=8192; verify result=ok x7"};

const std::vector<ScenarioStep> kSramStart = {{ChooseImage}, {ClickConnect}, {ClickUpload}};
const std::vector<ScenarioStep> kQspiStart = {
    {ChooseImage}, {SelectQspi}, {ClickConnect}, {ClickUpload}};

std::vector<ScenarioStep> Then(std::vector<ScenarioStep> start,
                               const std::vector<ScenarioStep>& more) {
    start.insert(start.end(), more.begin(), more.end());
    return start;
}

// Outcomes by how the dialog ends.
ScenarioOutcome Stays(std::vector<std::string> boxes, std::vector<std::string> wire,
                      std::string connectCaption, int bar, bool portHeld, bool imageOnDevice) {
    return {std::move(boxes), std::move(wire), false, 0, std::move(connectCaption), bar,
            portHeld,         imageOnDevice};
}
ScenarioOutcome Ends(std::vector<std::string> boxes, std::vector<std::string> wire, int result,
                     bool portHeld) {
    return {std::move(boxes), std::move(wire), true, result, "", 0, portHeld, false};
}

std::vector<Scenario> MakeTable() {
    namespace ui = platform::ui;
    std::vector<Scenario> table = {
        {"SramUploadSucceeds",
         ImageTarget::Sram,
         kPayload,
         {},
         kSramStart,
         Stays({kSuccess}, kSramWhole, "Disconnect", 1000, true, true)},
        {"QspiUploadSucceeds",
         ImageTarget::Qspi,
         kPayload,
         {},
         kQspiStart,
         Stays({kSuccess}, kQspiWhole, "Disconnect", 1000, true, true)},
        {"DisconnectHalfWayThroughTheSramStream",
         ImageTarget::Sram,
         kPayload,
         {},
         Then(kSramStart, {{ClickDisconnect, kSramHalfWay}}),
         Stays({kFailed}, kSramHalf, "Connect", 0, false, false)},
        {"CloseHalfWayThroughTheSramStream",
         ImageTarget::Sram,
         kPayload,
         {},
         Then(kSramStart, {{CloseWindow, kSramHalfWay}}),
         Ends({kFailed}, kSramHalf, ui::IDCANCEL, false)},
        {"DisconnectDuringAQspiBlock", ImageTarget::Qspi, kPayload, kQspiHeldBack,
         Then(kQspiStart, {{ClickDisconnect, kQspiBlock6}}),
         Stays({kFailed}, kQspiToBlock6, "Connect", 0, false, false)},
        {"CloseDuringAQspiBlock", ImageTarget::Qspi, kPayload, kQspiHeldBack,
         Then(kQspiStart, {{CloseWindow, kQspiBlock6}}),
         Ends({kFailed}, kQspiToBlock6, ui::IDCANCEL, false)},
        // The button is disabled while the upload runs: the click does nothing.
        {"SecondUploadClickDuringTheStream",
         ImageTarget::Sram,
         kPayload,
         {},
         Then(kSramStart, {{ClickUpload, When{"[SEND] [5] data split", 1, "", 0, false}}}),
         Stays({kSuccess}, kSramWhole, "Disconnect", 1000, true, true)},
        {"SilentDeviceTimesOutThenFails",
         ImageTarget::Sram,
         5000,
         {"--fault", "0:silent"},
         kSramStart,
         Stays({kTimeout, kFailed}, {"update keep=00"}, "Disconnect", 0, true, false)},
        // Enter and Escape end the dialog at once, without the shutdown sequence: an open
        // port stays open.
        {"EnterWhileIdle",
         ImageTarget::Sram,
         5000,
         {},
         {{PressEnter}},
         Ends({}, {}, ui::IDOK, false)},
        {"EscapeWhileIdle",
         ImageTarget::Sram,
         5000,
         {},
         {{PressEscape}},
         Ends({}, {}, ui::IDCANCEL, false)},
        {"EscapeWhileConnected",
         ImageTarget::Sram,
         5000,
         {},
         {{ClickConnect}, {PressEscape}},
         Ends({}, {}, ui::IDCANCEL, true)},
        // With a list open the key belongs to the list: it closes, the dialog stays.
        {"EnterWithTheComListOpen",
         ImageTarget::Sram,
         5000,
         {},
         {{OpenComList}, {PressEnter}},
         Stays({}, {}, "Connect", 0, false, false)},
        {"EscapeWithTheComListOpen",
         ImageTarget::Sram,
         5000,
         {},
         {{OpenComList}, {PressEscape}},
         Stays({}, {}, "Connect", 0, false, false)},
        {"EnterWithTheBaudListOpen",
         ImageTarget::Sram,
         5000,
         {},
         {{OpenBaudList}, {PressEnter}},
         Stays({}, {}, "Connect", 0, false, false)},
        {"EscapeWithTheBaudListOpen",
         ImageTarget::Sram,
         5000,
         {},
         {{OpenBaudList}, {PressEscape}},
         Stays({}, {}, "Connect", 0, false, false)},
    };
    return table;
}

} // namespace

const std::vector<Scenario>& ScenarioTable() {
    static const std::vector<Scenario> table = MakeTable();
    return table;
}
