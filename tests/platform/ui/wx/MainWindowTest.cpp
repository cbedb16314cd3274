// The program's main window on the wx back end, as a user sees it: how it opens, the missing
// port message, a whole upload to the device emulator, and a silent device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include <wx/combo.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>

#include "MainWindowFixture.h"
#include "NativeInput.h"
#include "WindowFixture.h"
#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "platform/Trace.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/wx/ControlMetrics.h"
#include "platform/ui/wx/ProgressBarWidget.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "transfer/ImageBuilder.h"

namespace wxtest {
namespace {

using platform::ui::wx::MessageBoxRecord;

class MainWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_temp = std::make_unique<TempDir>("tolvane-wx-main");
        ASSERT_TRUE(m_temp->ok());
        m_dir = m_temp->path();
    }

    void TearDown() override {
        m_temp.reset();
        MainWindowFixture::TearDown();
    }

    // An SRAM image with `size` bytes of payload, written to a file.
    std::string WriteImage(std::size_t size) {
        m_payload.resize(size);
        std::iota(m_payload.begin(), m_payload.end(), std::uint8_t{7});
        std::vector<std::uint8_t> image;
        EXPECT_EQ(
            BuildImage(ImageParts{ImageTarget::Sram, m_payload, std::nullopt, std::nullopt}, image),
            ImageBuildError::None);
        const std::string path = (m_dir / "app.img").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        return path;
    }

    bool BoxShown(const std::string& text) {
        for (const MessageBoxRecord& box : Backend().messageBoxes()) {
            if (box.text == text) {
                return true;
            }
        }
        return false;
    }

    // Gives the path of `image`, connects and clicks Upload, as a user does.
    void AddUploadStartSteps(UiScript& script, CMirrowenDlg*& dialog, const std::string& image) {
        script.Do("give the image path", [&, image] {
            static_cast<wxTextCtrl*>(Native(*dialog, res::IDC_EDIT_IMAGE))->SetValue(image);
        });
        script.Until("the dialog has the path",
                     [&, image] { return dialog->GetDlgItemText(res::IDC_EDIT_IMAGE) == image; });
        script.Do("click Connect", [&] { ClickWidget(Native(*dialog, res::IDC_BUTTON_CONNECT)); });
        script.Until("connected", [&] { return dialog->IsConnected(); });
        script.Do("click Upload", [&] { ClickWidget(Native(*dialog, res::IDC_BUTTON_UPLOAD)); });
    }

    // Connects and uploads `image` through the window, to its end.
    void AddUploadSteps(UiScript& script, CMirrowenDlg*& dialog, const std::string& image) {
        AddUploadStartSteps(script, dialog, image);
        script.Until(
            "the upload ended",
            [&] {
                return dialog->LastUploadResult().has_value() &&
                       Native(*dialog, res::IDC_BUTTON_UPLOAD)->IsEnabled();
            },
            std::chrono::seconds(60));
    }

    std::unique_ptr<TempDir> m_temp;
    std::filesystem::path m_dir;
    std::vector<std::uint8_t> m_payload;
};

TEST_F(MainWindowTest, OpensAtTheTopLeftWithItsCaptionSizeAndPreselections) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    // A window manager frames and places the window after it is shown.
    script->Until(
        "the window stands at the top left corner, 524 x 187 with its frame",
        [&] { return Frame(*dialog)->GetRect() == wxRect(0, 0, 524, 187); },
        std::chrono::seconds(5));
    script->Do("look at it", [&] {
        auto* frame = Frame(*dialog);
        EXPECT_EQ(frame->GetTitle(), " Dovrik Firmware Updater");
        EXPECT_FALSE(frame->HasFlag(wxMINIMIZE_BOX));
        EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
        EXPECT_TRUE(frame->HasFlag(wxCLOSE_BOX));
        EXPECT_EQ(
            static_cast<wxOwnerDrawnComboBox*>(Native(*dialog, res::IDC_COMBO_BAUD))->GetValue(),
            "230400");
        EXPECT_EQ(
            static_cast<wxOwnerDrawnComboBox*>(Native(*dialog, res::IDC_COMBO_COM))->GetValue(),
            "/dev/ttyUSB0");
        EXPECT_TRUE(static_cast<wxRadioButton*>(Native(*dialog, res::IDC_RADIO_SRAM))->GetValue());
        EXPECT_FALSE(static_cast<wxRadioButton*>(Native(*dialog, res::IDC_RADIO_QSPI))->GetValue());
        EXPECT_EQ(Bar(*dialog)->getValue(), 0);
        EXPECT_EQ(Bar(*dialog)->getHigh(), 1000);
        EXPECT_EQ(Bar(*dialog)->getBarColour(), wxColour(128, 239, 61));
        EXPECT_EQ(frame->GetIcons().GetIconCount(), 6u);
    });
    // Empty corners of the client area, right of the controls and below the bar: the dialog's
    // white, on the screen and in what it painted, also where a window manager's frame made
    // the client area smaller than the window asked for.
    const auto emptyPlaces = [&] {
        const wxSize client = Frame(*dialog)->client()->GetClientSize();
        return std::vector<wxPoint>{
            {client.x - 4, client.y / 2}, {client.x / 2, client.y - 4}, {4, client.y - 4}};
    };
    if (XwdInstalled()) {
        script->Until("the screen shows the dialog's white", [&] {
            const wxImage screen = CaptureScreen();
            const auto* area = Frame(*dialog)->client();
            return screen.IsOk() && std::ranges::all_of(emptyPlaces(), [&](wxPoint at) {
                       const wxPoint on = area->ClientToScreen(at);
                       return wxColour(screen.GetRed(on.x, on.y), screen.GetGreen(on.x, on.y),
                                       screen.GetBlue(on.x, on.y)) == *wxWHITE;
                   });
        });
    }
    script->Do("look at the painted background", [&] {
        for (const wxPoint at : emptyPlaces()) {
            EXPECT_EQ(Frame(*dialog)->client()->paintedColour(at.x, at.y), *wxWHITE)
                << at.x << "," << at.y;
        }
    });
    script->Do("close it with the close button", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, dialog);
}

// The control that has the keyboard focus (a combo box's is in its edit field); 0 for none.
int FocusedControl(const std::function<wxWindow*(int)>& native) {
    const wxWindow* focus = wxWindow::FindFocus();
    for (const int id :
         {res::IDC_COMBO_COM, res::IDC_BUTTON_SCAN, res::IDC_BUTTON_CONNECT, res::IDC_COMBO_BAUD,
          res::IDC_PROGRESS, res::IDC_BUTTON_UPLOAD, res::IDC_EDIT_IMAGE, res::IDC_BUTTON_BROWSE,
          res::IDC_RADIO_SRAM, res::IDC_RADIO_QSPI}) {
        const wxWindow* widget = native(id);
        if (focus != nullptr && (focus == widget || focus->GetParent() == widget)) {
            return id;
        }
    }
    return 0;
}

// Tab goes round the controls in the template's order: never to the progress bar, and into
// the radio buttons only at the checked one.
TEST_F(MainWindowTest, TabVisitsTheTabStopsInTemplateOrder) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    const auto focused = [&] {
        return FocusedControl([&](int id) { return Native(*dialog, id); });
    };
    const auto tabRound = [&](const std::vector<int>& order) {
        for (const int id : order) {
            script->Do("press Tab", [] { PressKey(WXK_TAB); });
            script->Until(
                "Tab reaches control " + std::to_string(id), [&, id] { return focused() == id; },
                std::chrono::seconds(5));
        }
    };
    script->Do("click into the port field", [&] {
        ClickWidget(
            static_cast<wxOwnerDrawnComboBox*>(Native(*dialog, res::IDC_COMBO_COM))->GetTextCtrl());
    });
    script->Until("the port field has the keyboard",
                  [&] { return focused() == res::IDC_COMBO_COM; });
    tabRound({res::IDC_BUTTON_CONNECT, res::IDC_BUTTON_BROWSE, res::IDC_EDIT_IMAGE,
              res::IDC_BUTTON_SCAN, res::IDC_BUTTON_UPLOAD, res::IDC_COMBO_BAUD,
              res::IDC_RADIO_SRAM, res::IDC_COMBO_COM});
    script->Do("choose QSPI", [&] { ClickWidget(Native(*dialog, res::IDC_RADIO_QSPI)); });
    script->Until("QSPI is checked and has the keyboard", [&] {
        return dialog->IsDlgButtonChecked(res::IDC_RADIO_QSPI) == platform::ui::BST_CHECKED &&
               focused() == res::IDC_RADIO_QSPI;
    });
    tabRound({res::IDC_COMBO_COM, res::IDC_BUTTON_CONNECT, res::IDC_BUTTON_BROWSE,
              res::IDC_EDIT_IMAGE, res::IDC_BUTTON_SCAN, res::IDC_BUTTON_UPLOAD,
              res::IDC_COMBO_BAUD, res::IDC_RADIO_QSPI});
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"ttyUSB0"}, dialog);
}

// Every text the window starts with is drawn whole: no label runs under its neighbour, and
// the combo boxes show their text in full. A port name longer than its field shows its end,
// and the whole name as a tooltip.
TEST_F(MainWindowTest, EveryTextIsShownWhole) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    const std::string longPort = "/dev/serial/by-id/usb-Dovrik_Board_0123456789-if00-port0";
    script->Do("measure", [&] {
        const wxWindow* client = Frame(*dialog)->client();
        for (const wxWindow* child : client->GetChildren()) {
            const auto* label = dynamic_cast<const wxStaticText*>(child);
            if (label == nullptr || label->GetLabel().empty()) {
                continue;
            }
            const wxRect text(label->GetPosition(), label->GetTextExtent(label->GetLabel()));
            EXPECT_LE(text.GetWidth(), label->GetSize().x) << label->GetLabel();
            for (const wxWindow* other : client->GetChildren()) {
                if (other != child && other->IsShown() &&
                    dynamic_cast<const wxStaticBox*>(other) == nullptr) {
                    EXPECT_FALSE(text.Intersects(other->GetRect()))
                        << label->GetLabel() << " runs under a neighbour";
                }
            }
        }
        auto* baud = static_cast<wxOwnerDrawnComboBox*>(Native(*dialog, res::IDC_COMBO_BAUD));
        for (const char* rate : {"230400", "921600"}) {
            EXPECT_LE(baud->GetTextCtrl()->GetTextExtent(rate).x,
                      baud->GetTextCtrl()->GetClientSize().x -
                          2 * platform::ui::wx::kComboTextPadding)
                << rate;
        }
        auto* port = static_cast<wxOwnerDrawnComboBox*>(Native(*dialog, res::IDC_COMBO_COM));
        EXPECT_LE(port->GetTextCtrl()->GetTextExtent("ttyUSB0").x,
                  port->GetTextCtrl()->GetClientSize().x - 2 * platform::ui::wx::kComboTextPadding);
        EXPECT_EQ(port->GetValue(), longPort);
        EXPECT_EQ(port->GetTextCtrl()->GetInsertionPoint(), port->GetTextCtrl()->GetLastPosition());
        ASSERT_NE(port->GetTextCtrl()->GetToolTip(), nullptr);
        EXPECT_EQ(port->GetTextCtrl()->GetToolTip()->GetTip(), longPort);
        // Rows line up: each combo box stands as tall as the buttons of its row, within a
        // few pixels, and is centred on the same line.
        const wxRect scan = Native(*dialog, res::IDC_BUTTON_SCAN)->GetRect();
        for (const wxRect box : {port->GetRect(), baud->GetRect()}) {
            EXPECT_NEAR(box.GetHeight(), scan.GetHeight(), 4);
            EXPECT_NEAR(box.GetTop() + box.GetHeight() / 2, scan.GetTop() + scan.GetHeight() / 2,
                        1);
        }
        if (XwdInstalled()) {
            EXPECT_TRUE(SaveScreenshot(Frame(*dialog)->GetRect(), ArtifactDir() + "/texts.png"));
        }
    });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {longPort, "ttyUSB0"}, dialog);
}

// The shown top-level window with this caption, or nullptr.
wxTopLevelWindow* ShownWindowTitled(const wxString& title) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = static_cast<wxTopLevelWindow*>(window);
        if (top->IsShownOnScreen() && top->GetTitle() == title) {
            return top;
        }
    }
    return nullptr;
}

TEST_F(MainWindowTest, AltAOpensTheAboutBoxOverTheMainWindow) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    script->Do("press Alt+A", [&] {
        ClickWidget(Native(*dialog, res::IDC_EDIT_IMAGE));
        PressKey('A', wxMOD_ALT);
    });
    script->Until("the about box is up",
                  [] { return ShownWindowTitled("Tolvane Info") != nullptr; });
    script->Do("look at it", [&] {
        wxTopLevelWindow* about = ShownWindowTitled("Tolvane Info");
        EXPECT_EQ(about->GetParent(), Frame(*dialog));
        bool versionShown = false;
        for (wxWindow* child :
             static_cast<platform::ui::wx::TopLevelFrame*>(about)->client()->GetChildren()) {
            versionShown = versionShown || child->GetLabel() == "Dovrik Tolvane, Version 2.0";
        }
        EXPECT_TRUE(versionShown);
        if (XwdInstalled()) {
            EXPECT_TRUE(SaveScreenshot(about->GetRect(), ArtifactDir() + "/about-box.png"));
        }
        PressKey(WXK_RETURN);
    });
    script->Until("the about box closed",
                  [] { return ShownWindowTitled("Tolvane Info") == nullptr; });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"/dev/ttyUSB0"}, dialog);
}

TEST_F(MainWindowTest, ConnectWithoutAPortAsksForOne) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    script->Do("click Connect", [&] { ClickWidget(Native(*dialog, res::IDC_BUTTON_CONNECT)); });
    script->Until("the box came",
                  [&] { return BoxShown("Please select COM port and baud rate."); });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {}, dialog);
    ASSERT_EQ(Backend().messageBoxes().size(), 1u);
    EXPECT_EQ(Backend().messageBoxes()[0].caption, "Info");
    EXPECT_EQ(Backend().messageBoxes()[0].type & platform::MB_ICONMASK, platform::MB_ICONWARNING);
}

TEST_F(MainWindowTest, UploadToTheDeviceEndsWithSuccessAndAFullGreyBar) {
    test_support::SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string image = WriteImage(20000);
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    AddUploadSteps(*script, dialog, image);
    script->Do("look at the result", [&] {
        EXPECT_EQ(dialog->LastUploadResult(), 1);
        EXPECT_EQ(Bar(*dialog)->getValue(), 1000);
        EXPECT_EQ(Bar(*dialog)->getBarColour(), wxColour(100, 100, 100));
    });
    if (XwdInstalled()) {
        script->Until(
            "the bar is drawn full and grey",
            [&] {
                const wxRect bar = Bar(*dialog)->GetScreenRect();
                return ScreenPixel(wxPoint(bar.GetLeft() + 3, bar.y + bar.height / 2)) ==
                           wxColour(100, 100, 100) &&
                       ScreenPixel(wxPoint(bar.GetRight() - 3, bar.y + bar.height / 2)) ==
                           wxColour(100, 100, 100);
            },
            std::chrono::seconds(5));
        script->Do("keep a screenshot", [&] {
            EXPECT_TRUE(
                SaveScreenshot(Frame(*dialog)->GetRect(), ArtifactDir() + "/main-window.png"));
        });
    }
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {sim.slavePath()}, dialog);

    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : Backend().messageBoxes()) {
        texts.push_back(box.text);
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Firmware upload success !"});
    EXPECT_EQ(Backend().messageBoxes().back().caption, "Info");
    EXPECT_EQ(Backend().messageBoxes().back().type & platform::MB_ICONMASK,
              platform::MB_ICONINFORMATION);
    EXPECT_TRUE(sim.waitForHostsGone(std::chrono::seconds(20))) << sim.log();
    sim.stop();
    const std::vector<unsigned char> memory = sim.readFile("dump/sram.bin");
    ASSERT_GE(memory.size(), m_payload.size());
    EXPECT_TRUE(std::equal(m_payload.begin(), m_payload.end(), memory.begin()));
}

TEST_F(MainWindowTest, SilentDeviceBringsTimeoutThenTheFailureMessage) {
    test_support::SimProcess sim({"--fault", "0:silent"});
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string image = WriteImage(5000);
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    AddUploadSteps(*script, dialog, image);
    script->Do("look at the result", [&] {
        EXPECT_EQ(dialog->LastUploadResult(), 0);
        EXPECT_EQ(Bar(*dialog)->getValue(), 0);
    });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {sim.slavePath()}, dialog);

    ASSERT_EQ(Backend().messageBoxes().size(), 2u);
    const MessageBoxRecord timeout = Backend().messageBoxes()[0];
    EXPECT_EQ(timeout.caption, "Timeout");
    EXPECT_EQ(timeout.type & platform::MB_ICONMASK, platform::MB_ICONERROR);
    EXPECT_EQ(timeout.text, "1. Disconnect the COM port\r\n2. Remove the USB cable\r\n"
                            "3. Re-connect your Dovrik and PC \r\n3. Please try again");
    const MessageBoxRecord failed = Backend().messageBoxes()[1];
    EXPECT_EQ(failed.text, "Upload failed. Please try again.");
    EXPECT_EQ(failed.caption, "Error");
    EXPECT_EQ(failed.type & platform::MB_ICONMASK, platform::MB_ICONWARNING);
}

// How many SRAM pieces the emulator has taken so far.
std::size_t PiecesReceived(const test_support::SimProcess& sim) {
    const std::vector<std::string> lines = sim.logLines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("data n=") != std::string::npos;
        }));
}

// The SRAM stream waits for no answer between its pieces: the window must still take its
// input then. The bar moves on the screen piece by piece, and a Disconnect clicked during the
// stream ends the upload before the next piece goes out.
TEST_F(MainWindowTest, SramStreamKeepsTheWindowLiveAndADisconnectEndsItBeforeTheNextPiece) {
    test_support::SimProcess sim({"--pace", "115200"});
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string image = WriteImage(100000);
    const std::size_t pieces = (m_payload.size() + 4095) / 4096;
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    AddUploadStartSteps(*script, dialog, image);
    const auto streaming = [&] {
        return !dialog->LastUploadResult() && PiecesReceived(sim) < pieces;
    };
    std::vector<int> seen;
    script->Until(
        "the bar moved three times during the stream",
        [&] {
            const int value = Bar(*dialog)->getValue();
            if (value > 0 && streaming() && (seen.empty() || value > seen.back())) {
                seen.push_back(value);
            }
            return seen.size() >= 3;
        },
        std::chrono::seconds(60));
    if (XwdInstalled()) {
        script->Until(
            "the screen shows the bar's progress during the stream",
            [&] {
                const wxRect bar = Bar(*dialog)->GetScreenRect();
                const wxColour left =
                    ScreenPixel(wxPoint(bar.GetLeft() + 3, bar.y + bar.height / 2));
                return streaming() && left == Bar(*dialog)->getBarColour();
            },
            std::chrono::seconds(60));
    }
    std::size_t piecesAtClick = 0;
    script->Do("click Disconnect", [&] {
        piecesAtClick = PiecesReceived(sim);
        ClickWidget(Native(*dialog, res::IDC_BUTTON_CONNECT));
    });
    script->Until(
        "the upload ended", [&] { return dialog->LastUploadResult().has_value(); },
        std::chrono::seconds(60));
    script->Do("look at the result", [&] {
        EXPECT_EQ(dialog->LastUploadResult(), 0);
        EXPECT_FALSE(dialog->IsConnected());
    });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {sim.slavePath()}, dialog);

    EXPECT_TRUE(sim.waitForHostsGone(std::chrono::seconds(20))) << sim.log();
    sim.stop();
    const std::size_t received = PiecesReceived(sim);
    EXPECT_LT(piecesAtClick + 3, pieces) << "the click came too late to tell";
    // The piece on the line when the click was made still arrives, and the emulator may not
    // have logged the one before it yet; no further piece goes out.
    EXPECT_LE(received, piecesAtClick + 2);
    EXPECT_TRUE(BoxShown("Upload failed. Please try again."));
}

// With a drop-down list open, Enter and Escape belong to the list: it closes, the dialog
// stays (the desktop's dialog would otherwise end on them) and keeps its text.
struct ListKeyCase {
    const char* name;
    int combo;
    int key;
};

class ListKeyTest : public MainWindowTest, public ::testing::WithParamInterface<ListKeyCase> {};

TEST_P(ListKeyTest, KeyClosesTheOpenListOnly) {
    const ListKeyCase& param = GetParam();
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    wxComboCtrl* combo = nullptr;
    std::string textBefore;
    std::string pathBefore;
    script->Do("open the list with its button", [&] {
        combo = static_cast<wxComboCtrl*>(Native(*dialog, param.combo));
        textBefore = dialog->GetDlgItemText(param.combo);
        pathBefore = dialog->GetDlgItemText(res::IDC_EDIT_IMAGE);
        ClickWidget(combo, 0.95);
    });
    script->Until("the list is open", [&] { return combo->IsPopupShown(); });
    script->Do("press the key", [&] { PressKey(param.key); });
    script->Until("the list closed", [&] { return !combo->IsPopupShown(); });
    // Input that comes after the key reaches the dialog: whatever the key caused is done.
    script->Do("type into the image path", [&] {
        ClickWidget(Native(*dialog, res::IDC_EDIT_IMAGE));
        TypeKeys("x");
    });
    script->Until("the dialog took the typing", [&] {
        return dialog->GetDlgItemText(res::IDC_EDIT_IMAGE).size() == pathBefore.size() + 1;
    });
    script->Do("look at it", [&] {
        EXPECT_TRUE(Frame(*dialog)->IsShownOnScreen());
        EXPECT_EQ(dialog->GetDlgItemText(param.combo), textBefore);
    });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListKeyTest,
    ::testing::Values(ListKeyCase{"BaudEnter", res::IDC_COMBO_BAUD, WXK_RETURN},
                      ListKeyCase{"BaudEscape", res::IDC_COMBO_BAUD, WXK_ESCAPE},
                      ListKeyCase{"ComEnter", res::IDC_COMBO_COM, WXK_RETURN},
                      ListKeyCase{"ComEscape", res::IDC_COMBO_COM, WXK_ESCAPE}),
    [](const auto& param) { return std::string(param.param.name); });

// The dialog ends while a list is open: the list goes first, and nothing of the teardown
// comes back as input.
class ListTeardownTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListTeardownTest, ClosingTheDialogWithTheListOpen) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    wxComboCtrl* combo = nullptr;
    script->Do("open the list with its button", [&] {
        combo = static_cast<wxComboCtrl*>(Native(*dialog, GetParam()));
        ClickWidget(combo, 0.95);
    });
    script->Until("the list is open", [&] { return combo->IsPopupShown(); });
    script->Do("close the dialog", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, dialog);
    for (wxWindow* window : wxTopLevelWindows) {
        EXPECT_FALSE(window->IsShownOnScreen()) << window->GetName().utf8_str();
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ListTeardownTest,
                         ::testing::Values(res::IDC_COMBO_BAUD, res::IDC_COMBO_COM),
                         [](const auto& param) {
                             return std::string(param.param == res::IDC_COMBO_BAUD ? "Baud"
                                                                                   : "Com");
                         });

} // namespace
} // namespace wxtest
