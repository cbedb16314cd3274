// The main window on the desktops people have: whatever the theme (light, dark, high contrast),
// the scale, the text size and the window manager, every control stands whole inside the client
// area, every text can be read on the screen, and the keyboard works as in the desktop's own
// dialogs. CMake runs these tests again under each theme, scale and text size (GTK takes them
// from the environment as it starts), with and without a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/vlbox.h>

#include "MainWindowFixture.h"
#include "NativeInput.h"
#include "platform/ui/wx/DialogFont.h"
#include "res/MainDialogTemplate.h"
#include "support/TextContrast.h"

namespace wxtest {
namespace {

using test_support::kHighlightContrast;
using test_support::kReadableContrast;

// The contrast of a text in this rectangle of the screen (test_support::TextContrast).
double TextContrast(const wxImage& screen, const wxRect& area) {
    const test_support::ScreenPicture picture{
        std::span<const std::uint8_t>(screen.GetData(),
                                      static_cast<std::size_t>(screen.GetWidth()) *
                                          static_cast<std::size_t>(screen.GetHeight()) * 3),
        screen.GetWidth(), screen.GetHeight()};
    return test_support::TextContrast(picture, area.x, area.y, area.width, area.height);
}

// Where a control draws its text, in its client area's coordinates; empty for controls without
// one. Radio buttons and check boxes draw theirs after the indicator, group boxes in the top
// line (from where the frame's line stops, after the first character's room).
wxRect TextArea(const wxWindow& control) {
    const wxRect place = control.GetRect();
    const wxString label = control.GetLabel();
    if (dynamic_cast<const wxStaticText*>(&control) != nullptr && !label.empty()) {
        return wxRect(place.GetPosition(), control.GetTextExtent(label));
    }
    if (const auto* radio = dynamic_cast<const wxRadioButton*>(&control); radio != nullptr) {
        const wxSize text = control.GetTextExtent(label);
        const wxSize natural = control.GetBestSize();
        return wxRect(place.x + natural.x - text.x, place.y + (place.height - text.y) / 2, text.x,
                      text.y);
    }
    if (dynamic_cast<const wxStaticBox*>(&control) != nullptr &&
        !label.Strip(wxString::both).empty()) {
        const wxSize text = control.GetTextExtent(label);
        return wxRect(place.x + text.y, place.y, std::max(1, text.x - text.y), text.y);
    }
    if (const auto* button = dynamic_cast<const wxButton*>(&control); button != nullptr) {
        const wxSize text = control.GetTextExtent(label);
        return wxRect(place.x + (place.width - text.x) / 2, place.y + (place.height - text.y) / 2,
                      text.x, text.y);
    }
    return wxRect();
}

class WindowOnTheDesktopTest : public MainWindowFixture {
protected:
    // The screen's picture scaled as the desktop draws (GDK_SCALE): wx's coordinates are in
    // the desktop's logical pixels.
    static wxRect OnScreen(const wxWindow& parent, const wxRect& area) {
        const double scale = parent.GetContentScaleFactor();
        const wxPoint at = parent.ClientToScreen(area.GetPosition());
        return wxRect(static_cast<int>(at.x * scale), static_cast<int>(at.y * scale),
                      static_cast<int>(area.width * scale), static_cast<int>(area.height * scale));
    }

    // The texts of a client area's controls that are not readable on the screen now, each
    // with its contrast; `measured` counts the texts looked at.
    static std::vector<std::string> UnreadableTexts(const wxWindow& client, int& measured) {
        std::vector<std::string> unreadable;
        measured = 0;
        const wxImage screen = CaptureScreen();
        if (!screen.IsOk()) {
            return {"the screen could not be captured"};
        }
        for (const wxWindow* child : client.GetChildren()) {
            if (!child->IsShown()) {
                continue;
            }
            wxRect area = TextArea(*child);
            const wxWindow* parent = &client;
            wxString shown = child->GetLabel();
            if (const auto* combo = dynamic_cast<const wxOwnerDrawnComboBox*>(child)) {
                // The field's text, from the left of its client area, inside the field's
                // border (which stands out from any background).
                parent = combo->GetTextCtrl();
                shown = combo->GetValue();
                area = wxRect(wxPoint(0, 0), parent->GetClientSize()).Deflate(2);
                area.width = std::min(area.width, parent->GetTextExtent(shown).x + 2);
                if (shown.empty()) {
                    continue;
                }
            }
            if (area.IsEmpty()) {
                continue;
            }
            ++measured;
            const double contrast = TextContrast(screen, OnScreen(*parent, area));
            if (contrast < kReadableContrast) {
                unreadable.push_back("\"" + shown.ToStdString() + "\" (contrast " +
                                     std::to_string(contrast) + ")");
            }
        }
        return unreadable;
    }

    // Every text of a client area's controls, read from the screen.
    static void ExpectReadable(const wxWindow& client, const std::string& where) {
        int measured = 0;
        for (const std::string& text : UnreadableTexts(client, measured)) {
            ADD_FAILURE() << where << ": " << text << " is not readable on the screen";
        }
        EXPECT_GE(measured, 3) << where;
    }

    // Every shown control lies whole inside the client area.
    static void ExpectInside(const wxWindow& client, const std::string& where) {
        const wxRect area(client.GetClientSize());
        for (const wxWindow* child : client.GetChildren()) {
            if (child->IsShown()) {
                EXPECT_TRUE(area.Contains(child->GetRect()))
                    << where << ": \"" << child->GetLabel() << "\" at " << child->GetRect().x << ","
                    << child->GetRect().y << " " << child->GetRect().width << "x"
                    << child->GetRect().height << " leaves the client area of " << area.width << "x"
                    << area.height;
            }
        }
    }

    int Focused(CMirrowenDlg& dialog) {
        const wxWindow* focus = wxWindow::FindFocus();
        for (const int id : {res::IDC_COMBO_COM, res::IDC_BUTTON_SCAN, res::IDC_BUTTON_CONNECT,
                             res::IDC_COMBO_BAUD, res::IDC_BUTTON_UPLOAD, res::IDC_EDIT_IMAGE,
                             res::IDC_BUTTON_BROWSE, res::IDC_RADIO_SRAM, res::IDC_RADIO_QSPI}) {
            const wxWindow* widget = Native(dialog, id);
            if (focus != nullptr && (focus == widget || focus->GetParent() == widget)) {
                return id;
            }
        }
        return 0;
    }

    // Clicks into control `id` (at `target`, a combo box's field) until it has the keyboard:
    // a window manager may still be placing the window when the first click comes.
    void ClickUntilFocused(UiScript& script, CMirrowenDlg*& dialog, int id,
                           std::function<wxWindow*()> target) {
        script.Until("control " + std::to_string(id) + " has the keyboard",
                     [this, &dialog, id, target, clicks = 0]() mutable {
                         // Clicked at least once: the window may hold the focus in a
                         // control while X gives the keys to another window.
                         if (clicks > 0 && Focused(*dialog) == id) {
                             return true;
                         }
                         if (clicks++ % 20 == 0) {
                             GiveKeyboardTo(Frame(*dialog));
                             ClickWidget(target());
                         }
                         return false;
                     });
    }

    wxOwnerDrawnComboBox* Combo(CMirrowenDlg& dialog, int id) {
        return static_cast<wxOwnerDrawnComboBox*>(Native(dialog, id));
    }
};

// The dialog's font is the template's size in the proportion the user gave the desktop's text.
TEST_F(WindowOnTheDesktopTest, TheDialogFontFollowsTheDesktopsTextSize) {
    const double desktop =
        wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize();
    const wxFont font = platform::ui::wx::MakeDialogFont(res::MainDialogTemplate().font);
    EXPECT_NEAR(font.GetFractionalPointSize(),
                9.0 * desktop / platform::ui::wx::kStandardDesktopPoints, 0.05);
}

TEST_F(WindowOnTheDesktopTest, EveryControlIsWholeAndEveryTextReadableOnTheScreen) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    script->Until("the window has its size", [&] {
        // The layer knows the size the window took.
        ui::Rect rect;
        dialog->GetWindowRect(rect);
        return Frame(*dialog)->GetSize() == wxSize(rect.Width(), rect.Height());
    });
    ClickUntilFocused(*script, dialog, res::IDC_EDIT_IMAGE,
                      [&] { return Native(*dialog, res::IDC_EDIT_IMAGE); });
    script->Do("measure the main window", [&] {
        ExpectInside(*Frame(*dialog)->client(), "main window");
        const wxSize frame = Frame(*dialog)->GetSize();
        EXPECT_GE(frame.x, 524);
        EXPECT_GE(frame.y, 187);
    });
    if (XwdInstalled()) {
        script->Do("read the main window from the screen", [&] {
            ExpectReadable(*Frame(*dialog)->client(), "main window");
            const wxWindow& client = *Frame(*dialog)->client();
            const char* look = std::getenv("TOLVANE_TEST_LOOK");
            EXPECT_TRUE(SaveScreenshot(OnScreen(client, wxRect(client.GetClientSize())),
                                       ArtifactDir() + "/look-" +
                                           (look != nullptr ? look : "default") + ".png"));
        });
    }
    ClickUntilFocused(*script, dialog, res::IDC_COMBO_COM,
                      [&] { return Combo(*dialog, res::IDC_COMBO_COM)->GetTextCtrl(); });
    script->Do("open the port list", [] { PressKey(WXK_DOWN, wxMOD_ALT); });
    script->Until("the port list is open",
                  [&] { return Combo(*dialog, res::IDC_COMBO_COM)->IsPopupShown(); });
    if (XwdInstalled()) {
        // The list is drawn a moment after it opens.
        script->Until(
            "the list's entries are readable on the screen",
            [&] {
                const auto* list = dynamic_cast<const wxVListBox*>(
                    Combo(*dialog, res::IDC_COMBO_COM)->GetPopupControl()->GetControl());
                const wxImage screen = CaptureScreen();
                if (list == nullptr || list->GetItemCount() != 2 || !screen.IsOk()) {
                    return false;
                }
                for (std::size_t item = 0; item < list->GetItemCount(); ++item) {
                    const wxRect row = list->GetItemRect(item).Deflate(1);
                    // The highlighted entry is in the theme's own selection colours
                    // (Adwaita's white on blue is 3.8): held to WCAG's least contrast for
                    // large text instead.
                    const bool highlighted = static_cast<int>(item) == list->GetSelection();
                    if (TextContrast(screen, OnScreen(*list, row)) <
                        (highlighted ? kHighlightContrast : kReadableContrast)) {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds(5));
    }
    script->Do("close the port list", [] { PressKey(WXK_ESCAPE); });
    script->Until("the port list is closed",
                  [&] { return !Combo(*dialog, res::IDC_COMBO_COM)->IsPopupShown(); });
    wxTopLevelWindow* about = nullptr;
    script->Do("press Alt+A", [] { PressKey('A', wxMOD_ALT); });
    script->Until("the about box is up", [&] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* top = static_cast<wxTopLevelWindow*>(window);
            if (top->IsShownOnScreen() && top->GetTitle() == "Tolvane Info") {
                about = top;
            }
        }
        return about != nullptr;
    });
    if (XwdInstalled()) {
        // Shown is not yet drawn (nor, under a window manager, placed): the box is read again
        // until its texts stand on the screen, for a while, and then judged.
        script->Until(
            "the about box is drawn",
            [&, since = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
                if (!since) {
                    since = std::chrono::steady_clock::now();
                }
                int measured = 0;
                return UnreadableTexts(
                           *static_cast<platform::ui::wx::TopLevelFrame*>(about)->client(),
                           measured)
                           .empty() ||
                       std::chrono::steady_clock::now() - *since > std::chrono::seconds(5);
            });
    }
    script->Do("measure the about box", [&] {
        const wxWindow& client = *static_cast<platform::ui::wx::TopLevelFrame*>(about)->client();
        ExpectInside(client, "about box");
        if (XwdInstalled()) {
            ExpectReadable(client, "about box");
        }
    });
    script->Do("close the about box", [&] { PressKey(WXK_ESCAPE); });
    script->Until("the about box is gone", [] {
        return std::ranges::none_of(wxTopLevelWindows, [](wxWindow* window) {
            return window->IsShownOnScreen() &&
                   static_cast<wxTopLevelWindow*>(window)->GetTitle() == "Tolvane Info";
        });
    });
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"ttyUSB0", "ttyUSB1"}, dialog);
}

// The radio pair is one group: Tab enters it at the checked button, the arrows move the
// choice and the focus with it, round the group.
TEST_F(WindowOnTheDesktopTest, ArrowsMoveTheTargetChoiceWithinTheRadioGroup) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    const auto checked = [&](int id) {
        return dialog->IsDlgButtonChecked(id) == platform::ui::BST_CHECKED &&
               static_cast<wxRadioButton*>(Native(*dialog, id))->GetValue() &&
               Focused(*dialog) == id;
    };
    ClickUntilFocused(*script, dialog, res::IDC_COMBO_BAUD,
                      [&] { return Combo(*dialog, res::IDC_COMBO_BAUD)->GetTextCtrl(); });
    script->Do("press Tab", [] { PressKey(WXK_TAB); });
    script->Until("Tab enters at SRAM", [&] { return checked(res::IDC_RADIO_SRAM); });
    const std::vector<std::pair<int, int>> presses{{WXK_RIGHT, res::IDC_RADIO_QSPI},
                                                   {WXK_RIGHT, res::IDC_RADIO_SRAM},
                                                   {WXK_LEFT, res::IDC_RADIO_QSPI},
                                                   {WXK_UP, res::IDC_RADIO_SRAM},
                                                   {WXK_DOWN, res::IDC_RADIO_QSPI}};
    for (const auto& [key, id] : presses) {
        script->Do("press an arrow", [key] { PressKey(key); });
        script->Until(
            "the arrow checks control " + std::to_string(id), [&, id] { return checked(id); },
            std::chrono::seconds(5));
    }
    script->Do("press Tab and Shift+Tab", [] {
        PressKey(WXK_TAB);
        PressKey(WXK_TAB, wxMOD_SHIFT);
    });
    script->Until(
        "Shift+Tab comes back to QSPI, the checked one",
        [&] { return checked(res::IDC_RADIO_QSPI); }, std::chrono::seconds(5));
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"ttyUSB0"}, dialog);
}

// Enter in an open list with nothing highlighted closes the list and keeps what was typed.
TEST_F(WindowOnTheDesktopTest, EnterInAnOpenListWithNothingHighlightedKeepsTheTypedText) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    const std::vector<std::pair<int, std::string>> fields{{res::IDC_COMBO_COM, "ttyUSB7"},
                                                          {res::IDC_COMBO_BAUD, "115200"}};
    for (const auto& [id, typed] : fields) {
        ClickUntilFocused(*script, dialog, id,
                          [&, id] { return Combo(*dialog, id)->GetTextCtrl(); });
        script->Do("type into the field", [&, typed] {
            PressKey('a', wxMOD_CONTROL);
            TypeKeys(typed);
        });
        script->Until("the dialog has the typed text",
                      [&, id, typed] { return dialog->GetDlgItemText(id) == typed; });
        script->Do("open the list", [&, id] { PressKey(WXK_DOWN, wxMOD_ALT); });
        script->Until(
            "the list is open", [&, id] { return Combo(*dialog, id)->IsPopupShown(); },
            std::chrono::seconds(5));
        script->Do("press Enter", [] { PressKey(WXK_RETURN); });
        script->Until(
            "the list is closed", [&, id] { return !Combo(*dialog, id)->IsPopupShown(); },
            std::chrono::seconds(5));
        script->Do("look at the field", [&, id, typed] {
            EXPECT_EQ(dialog->GetDlgItemText(id), typed);
            EXPECT_EQ(Combo(*dialog, id)->GetValue(), typed);
            EXPECT_TRUE(dialog->IsWindowVisible()) << "Enter went to the dialog";
        });
    }
    script->Do("close", [&] { Frame(*dialog)->Close(); });
    RunMainWindow(*script, {"ttyUSB0"}, dialog);
}

// A button that had the keyboard when it was disabled (Upload during an upload) takes it back
// when it is enabled, so that Escape works again; a field shows no selection once the
// keyboard has left it.
TEST_F(WindowOnTheDesktopTest, TheKeyboardComesBackAfterItsButtonWasDisabled) {
    CMirrowenDlg* dialog = nullptr;
    auto script = MainScript(dialog);
    ClickUntilFocused(*script, dialog, res::IDC_COMBO_COM,
                      [&] { return Combo(*dialog, res::IDC_COMBO_COM)->GetTextCtrl(); });
    script->Do("select the port field's text", [] { PressKey('a', wxMOD_CONTROL); });
    script->Until("the port field has its text selected", [&] {
        return Focused(*dialog) == res::IDC_COMBO_COM &&
               !Combo(*dialog, res::IDC_COMBO_COM)->GetTextCtrl()->GetStringSelection().empty();
    });
    script->Do("press Tab", [] { PressKey(WXK_TAB); });
    script->Until("Connect has the keyboard",
                  [&] { return Focused(*dialog) == res::IDC_BUTTON_CONNECT; });
    script->Do("look at the port field", [&] {
        EXPECT_TRUE(
            Combo(*dialog, res::IDC_COMBO_COM)->GetTextCtrl()->GetStringSelection().empty());
    });
    script->Do("disable and enable Connect as an upload does", [&] {
        dialog->GetDlgItem(res::IDC_BUTTON_CONNECT).EnableWindow(false);
        dialog->GetDlgItem(res::IDC_BUTTON_CONNECT).EnableWindow(true);
    });
    script->Until("Connect has the keyboard again",
                  [&] { return Focused(*dialog) == res::IDC_BUTTON_CONNECT; });
    script->Do("press Escape", [] { PressKey(WXK_ESCAPE); });
    script->UntilTheEnd("Escape closes the window", std::chrono::seconds(5));
    EXPECT_EQ(RunMainWindow(*script, {"ttyUSB0"}, dialog), platform::ui::IDCANCEL);
}

} // namespace
} // namespace wxtest
