// The wx back end with a dialog of its own: layout from dialog units, native input becoming
// queued messages, the layer's state drawn onto the widgets, colours and pictures.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include "NativeInput.h"
#include "WindowFixture.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowState.h"
#include "platform/ui/wx/DialogFont.h"
#include "platform/ui/wx/ProgressBarWidget.h"

namespace wxtest {
namespace {

using platform::ui::wx::MakeDialogFont;
using platform::ui::wx::MeasureBaseUnits;

// The template holds a corner and a size while ui::Rect takes four edges, so the size is added to
// the corner before mapping and wx gets width and height again afterwards. The group box at 7, 33
// with size 278 by 31 goes in as edges 7, 33, 285, 64 in dialog units.
wxRect Pixels(const ui::ControlTemplate& control, ui::BaseUnits units) {
    const ui::Rect r = ui::MapDialogRect(
        ui::Rect{control.x, control.y, control.x + control.cx, control.y + control.cy}, units);
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

// Looks the control up by id and returns a reference into the constexpr table, which outlives the
// tests. An id that is not in the table throws, so a wrong id cannot end in a comparison with some
// other control's rectangle.
const ui::ControlTemplate& TemplateOf(int id) {
    for (const auto& control : kWindowControls) {
        if (control.id == id) {
            return control;
        }
    }
    throw std::logic_error("no such control");
}

class WxBackendTest : public WindowFixture {};

// The step's lambda captures the locals by reference and is handed to the script before Run shows
// the dialog, so dialog and script must stay alive until Run returns. The other dialog tests below
// are built the same way.
TEST_F(WxBackendTest, LaysTheTemplateOutFromTheDialogFontsUnits) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("check the layout", [&] {
        // The units are measured here from the template's own font, so the expected pixels follow
        // whatever font this machine resolves instead of being fixed numbers.
        const ui::BaseUnits units = MeasureBaseUnits(MakeDialogFont(kWindowTemplate.font));
        const auto* state = ui::FindWindowState(dialog.GetSafeHwnd());
        // ASSERT returns from this lambda at once, which keeps the next line from dereferencing a
        // null state.
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->baseUnits, units);
        // The group box, the progress bar and the picture keep the template's own rectangle
        // (the picture its own size at the template's corner).
        EXPECT_EQ(Native(dialog, kGroup)->GetRect(), Pixels(TemplateOf(kGroup), units));
        EXPECT_EQ(Native(dialog, kProgress)->GetRect(), Pixels(TemplateOf(kProgress), units));
        // Just the corner comes from the template here. Its 40 by 21 dialog units play no part in
        // the expected size, which is the bitmap's 70 by 40 pixels.
        EXPECT_EQ(Native(dialog, kPicture)->GetRect(),
                  wxRect(Pixels(TemplateOf(kPicture), units).GetTopLeft(), wxSize(70, 40)));
        // Other widgets never get less than their template rectangle, centred on its line.
        for (const int id : {kGo, kEdit, kLabel, kRadioA}) {
            const wxRect want = Pixels(TemplateOf(id), units);
            const wxRect got = Native(dialog, id)->GetRect();
            EXPECT_GE(got.width, want.width) << id;
            EXPECT_GE(got.height, want.height) << id;
            // Dividing by 2.0 keeps half pixels, and the tolerance of 1 allows for whole-pixel
            // positions. A wanted height of 23 at y 20 has its centre at 31.5; a widget 30 high
            // can sit at 16 or 17, with its centre at 31 or 32, but not at 31.5 itself.
            EXPECT_NEAR(got.y + got.height / 2.0, want.y + want.height / 2.0, 1.0) << id;
        }
        Cancel(dialog);
    });
    // IDCANCEL shows that the dialog ended through the Cancel call in the step.
    EXPECT_EQ(Run(dialog, *script), ui::IDCANCEL);
}

// Runs without a dialog, with the face name as its parameter. Fonts still need wx on a display,
// and a skip in SetUp keeps the test body from running without one.
class DialogFontTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }
};

TEST_P(DialogFontTest, MissingFaceFallsBackToTheDesktopsSansFontAtTheTemplatesSize) {
    const char* face = GetParam();
    // With the face installed there is no fallback to observe, so that one parameter is skipped
    // and the other still runs.
    if (wxFontEnumerator::IsValidFacename(face)) {
        GTEST_SKIP() << face << " is installed here";
    }
    const wxFont font = MakeDialogFont(ui::DialogFont{face, 9, 400, false});
    EXPECT_EQ(font.GetFaceName(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    EXPECT_EQ(font.GetPointSize(), 9);
    EXPECT_EQ(font.GetNumericWeight(), 400);
    const ui::BaseUnits units = MeasureBaseUnits(font);
    // The exact units depend on the desktop's font, so these are plausibility bounds: an average
    // character at least 4 pixels wide, and taller than it is wide.
    EXPECT_GT(units.x, 3);
    EXPECT_GT(units.y, units.x);
}

INSTANTIATE_TEST_SUITE_P(TemplateFaces, DialogFontTest,
                         ::testing::Values("Segoe UI Symbol", "MS Shell Dlg"));

TEST_F(WxBackendTest, NativeClickReachesTheHandlerOnlyThroughTheQueue) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("press Go's native button", [&] {
        wxWindow* button = Native(dialog, kGo);
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        // wx fills in the source object for events it generates itself; one built by hand has none
        // until it is set.
        click.SetEventObject(button);
        // HandleWindowEvent runs the native handlers before it returns, so a dialog handler called
        // directly from them would already be in the log at the check below.
        button->HandleWindowEvent(click);
        // The native event only posted the click: no handler ran inside it.
        EXPECT_FALSE(Logged(dialog, "go first"));
    });
    script->Until("the handler ran from the queue", [&] { return Logged(dialog, "go first"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
    EXPECT_TRUE(Logged(dialog, "go first"));
}

TEST_F(WxBackendTest, RealClickOnAnEnabledButtonClicksAndOnADisabledOneDoesNot) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("click Go", [&] { ClickWidget(Native(dialog, kGo)); });
    script->Until("clicked", [&] { return Logged(dialog, "go first"); });
    script->Do("disable Go and click it again", [&] {
        // Drops the entry of the first click. Otherwise the check after Run would find that "go
        // first" and could not tell whether the disabled button had reacted.
        dialog.log.clear();
        dialog.GetDlgItem(kGo).EnableWindow(false);
        // Read straight after the layer's call, with no wait: the enabled state must reach the
        // widget within EnableWindow itself.
        EXPECT_FALSE(Native(dialog, kGo)->IsEnabled());
        ClickWidget(Native(dialog, kGo));
    });
    // A click on the radio button afterwards proves the X server delivered the earlier one.
    script->Do("click B", [&] { ClickWidget(Native(dialog, kRadioB)); });
    script->Until("B clicked", [&] { return Logged(dialog, "radio B"); });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
    EXPECT_FALSE(Logged(dialog, "go first"));
}

TEST_F(WxBackendTest, RadioButtonsShowTheLayersGroupChecks) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    // The widget is looked up at the time of the call, because it does not exist yet when this
    // lambda is made. The cast is unchecked, so the id must be that of a radio button.
    auto radio = [&](int id) { return static_cast<wxRadioButton*>(Native(dialog, id)); };
    script->Do("check A from the program", [&] {
        // The arguments are the first and last button of the group and then the one to check, so A
        // is set and B is cleared.
        dialog.CheckRadioButton(kRadioA, kRadioB, kRadioA);
        EXPECT_TRUE(radio(kRadioA)->GetValue());
        EXPECT_FALSE(radio(kRadioB)->GetValue());
    });
    script->Do("the user clicks B", [&] { ClickWidget(radio(kRadioB)); });
    // Waits for both halves of the change in the layer, so that a moment with B checked and A not
    // yet cleared does not end the wait.
    script->Until("B checked, A unchecked in the layer", [&] {
        return dialog.IsDlgButtonChecked(kRadioB) == ui::BST_CHECKED &&
               dialog.IsDlgButtonChecked(kRadioA) == ui::BST_UNCHECKED;
    });
    script->Do("the widgets agree", [&] {
        EXPECT_FALSE(radio(kRadioA)->GetValue());
        EXPECT_TRUE(radio(kRadioB)->GetValue());
        // CheckDlgButton changes this one button and leaves the rest of the group alone, so A must
        // not take over the check when B loses it.
        dialog.CheckDlgButton(kRadioB, ui::BST_UNCHECKED);
        // Neither checked: possible in the layer, shown as such.
        EXPECT_FALSE(radio(kRadioA)->GetValue());
        EXPECT_FALSE(radio(kRadioB)->GetValue());
        Cancel(dialog);
    });
    Run(dialog, *script);
}

TEST_F(WxBackendTest, TypingIntoTheEditBoxBecomesTheLayersText) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("type into the edit box", [&] {
        // The click gives the edit box the keyboard focus; without it the typed keys would go to
        // another widget.
        ClickWidget(Native(dialog, kEdit));
        TypeKeys("fw/app-1.img");
    });
    script->Until("the layer holds the typed text",
                  [&] { return dialog.GetDlgItemText(kEdit) == "fw/app-1.img"; });
    script->Do("the widget still shows it whole", [&] {
        EXPECT_EQ(static_cast<wxTextCtrl*>(Native(dialog, kEdit))->GetValue(), "fw/app-1.img");
        // The text arrives key by key, so the value kept at the last change must be the whole
        // string and not a prefix of it.
        EXPECT_EQ(dialog.editAtLastChange, "fw/app-1.img");
        // The program's own text goes the other way.
        dialog.SetDlgItemText(kEdit, "/tmp/other.img");
        EXPECT_EQ(static_cast<wxTextCtrl*>(Native(dialog, kEdit))->GetValue(), "/tmp/other.img");
        Cancel(dialog);
    });
    Run(dialog, *script);
}

TEST_F(WxBackendTest, ComboBoxShowsTheLayersItemsAndReportsChoicesAndTyping) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    auto combo = [&] { return static_cast<wxOwnerDrawnComboBox*>(Native(dialog, kCombo)); };
    ui::ComboBox layer;
    script->Do("fill from the program", [&] {
        layer.Attach(dialog.GetDlgItem(kCombo).GetSafeHwnd());
        layer.AddString("/dev/ttyUSB0");
        layer.SetCurSel(0);
        // The list already holds "230400" at index 0 when this step starts, so the added string
        // becomes index 1 and the count 2.
        ASSERT_EQ(combo()->GetCount(), 2u);
        EXPECT_EQ(combo()->GetString(1), "/dev/ttyUSB0");
        EXPECT_EQ(combo()->GetSelection(), 0);
        EXPECT_EQ(combo()->GetValue(), "230400");
    });
    script->Do("the user picks the second item", [&] {
        // SetSelection changes the widget without sending an event. The event that a user's choice
        // would cause is therefore built by hand, with the chosen index as its int.
        combo()->SetSelection(1);
        wxCommandEvent chosen(wxEVT_COMBOBOX, combo()->GetId());
        chosen.SetEventObject(combo());
        chosen.SetInt(1);
        combo()->HandleWindowEvent(chosen);
    });
    script->Until("the layer selected it", [&] { return Logged(dialog, "combo selchange"); });
    script->Do("the user types a name", [&] {
        EXPECT_EQ(layer.GetCurSel(), 1);
        EXPECT_EQ(dialog.GetDlgItemText(kCombo), "/dev/ttyUSB0");
        ClickWidget(combo()->GetTextCtrl(), 0.5); // the edit field
        // Ctrl+A selects the text already in the field, so that the typed name replaces
        // "/dev/ttyUSB0" instead of being added to it.
        PressKey('a', wxMOD_CONTROL);
        TypeKeys("/dev/pts/7");
    });
    script->Until(
        "typing made it free text", [&] { return dialog.GetDlgItemText(kCombo) == "/dev/pts/7"; },
        std::chrono::seconds(5));
    script->Do("check", [&] {
        // -1 means no selection: the typed name is not one of the items, so the earlier choice of
        // index 1 must be gone.
        EXPECT_EQ(layer.GetCurSel(), -1);
        EXPECT_EQ(combo()->GetValue(), "/dev/pts/7");
        // Resetting must empty the text field along with the list, even though the text was typed
        // and belonged to no item.
        layer.ResetContent();
        EXPECT_EQ(combo()->GetCount(), 0u);
        EXPECT_EQ(combo()->GetValue(), "");
        Cancel(dialog);
    });
    Run(dialog, *script);
}

// wx reports a change of the combo's text that leaves it as it was (closing its list writes
// the field's text back): the layer's text does not go through it again, nor does the
// dialog hear of a change; a real change still reaches both.
TEST_F(WxBackendTest, ComboTextWrittenBackUnchangedIsNotTypedAgain) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    auto combo = [&] { return static_cast<wxOwnerDrawnComboBox*>(Native(dialog, kCombo)); };
    script->Do("the program sets a free text, then wx writes it back", [&] {
        dialog.SetDlgItemText(kCombo, "/dev/pts/7");
        ASSERT_EQ(combo()->GetValue(), "/dev/pts/7");
        // Clears what was logged up to here, so that an "editchange" found later can come only
        // from the SetValue calls.
        dialog.log.clear();
        combo()->SetValue("/dev/pts/7"); // reports a change even though there is none
        // Anything the native event posted is ahead of the ping in the queue.
        ui::PostMessage(dialog.GetSafeHwnd(), WM_APP_PING, 1, 0);
    });
    script->Until("the queue has served the native event",
                  [&] { return Logged(dialog, "ping 1"); });
    script->Do("nothing was typed; now a real change", [&] {
        EXPECT_FALSE(Logged(dialog, "combo editchange"));
        EXPECT_EQ(dialog.GetDlgItemText(kCombo), "/dev/pts/7");
        combo()->SetValue("/dev/pts/8");
    });
    // The text and the notification are both awaited, since seeing one of them does not prove that
    // the other has happened.
    script->Until("the real change is typed", [&] {
        return dialog.GetDlgItemText(kCombo) == "/dev/pts/8" && Logged(dialog, "combo editchange");
    });
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
}

// A control's tooltip is the layer's: on the combo box and on its text field, which covers most
// of it; an empty one takes it away.
TEST_F(WxBackendTest, ToolTipsAreTheLayersOnTheWholeControl) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("set and clear tooltips", [&] {
        // GetToolTipText gives an empty string for a window without a tooltip too. The pointer
        // check keeps a tooltip that was removed apart from one that is merely empty.
        const auto tipOf = [](const wxWindow* window) {
            return window->GetToolTip() != nullptr ? window->GetToolTipText().utf8_string()
                                                   : std::string("(none)");
        };
        const auto* combo = static_cast<wxOwnerDrawnComboBox*>(Native(dialog, kCombo));
        const std::string tip = "cannot open /dev/ttyUSB0: the port is busy\nit is held by minicom";
        ui::SetToolTip(dialog.GetDlgItem(kCombo).GetSafeHwnd(), tip);
        ui::SetToolTip(dialog.GetDlgItem(kGo).GetSafeHwnd(), "Go ✓");
        EXPECT_EQ(tipOf(combo), tip);
        EXPECT_EQ(tipOf(combo->GetTextCtrl()), tip);
        EXPECT_EQ(tipOf(Native(dialog, kGo)), "Go ✓");
        // The edit box was given no tooltip, so this shows that the other controls' tips do not
        // spread to it.
        EXPECT_EQ(tipOf(Native(dialog, kEdit)), "(none)");
        ui::SetToolTip(dialog.GetDlgItem(kCombo).GetSafeHwnd(), "");
        EXPECT_EQ(tipOf(combo), "(none)");
        EXPECT_EQ(tipOf(combo->GetTextCtrl()), "(none)");
        Cancel(dialog);
    });
    Run(dialog, *script);
}

TEST_F(WxBackendTest, ProgramTextReachesLabelsButtonsAndCaption) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("set texts", [&] {
        dialog.GetDlgItem(kGo).SetWindowText("Stop");
        dialog.GetDlgItem(kLabel).SetWindowText("Rate");
        dialog.SetWindowText(" Renamed");
        EXPECT_EQ(Native(dialog, kGo)->GetLabel(), "Stop");
        EXPECT_EQ(static_cast<wxStaticText*>(Native(dialog, kLabel))->GetLabel(), "Rate");
        // The leading space must survive on its way to the frame's title.
        EXPECT_EQ(Frame(dialog)->GetTitle(), " Renamed");
        Cancel(dialog);
    });
    Run(dialog, *script);
}

TEST_F(WxBackendTest, ProgressBarIsDrawnInTheLayersColourAndPosition) {
    if (!XwdInstalled()) {
        GTEST_SKIP() << "xwd (x11-apps) is needed to read the screen";
    }
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    ui::ProgressBar layer;
    auto bar = [&] { return Backend().progressBar(dialog.GetDlgItem(kProgress).GetSafeHwnd()); };
    // Colours along the bar's middle line, from one screen capture.
    auto pixelsAt = [&](std::initializer_list<double> fractions) {
        // The capture covers the screen, so the bar's rectangle is taken in screen coordinates
        // too. For a bar at x 20 that is 400 wide, the fraction 0.25 reads column 120.
        const wxRect area = bar()->GetScreenRect();
        const wxImage screen = CaptureScreen();
        std::vector<wxColour> colours;
        for (const double fraction : fractions) {
            const int x = area.x + static_cast<int>(area.width * fraction);
            const int y = area.y + area.height / 2;
            colours.emplace_back(screen.GetRed(x, y), screen.GetGreen(x, y), screen.GetBlue(x, y));
        }
        return colours;
    };
    script->Do("half way, green", [&] {
        layer.Attach(dialog.GetDlgItem(kProgress).GetSafeHwnd());
        layer.SetRange32(0, 1000);
        layer.SetPos(500);
        layer.SetBarColor(ui::RGB(128, 239, 61));
        EXPECT_EQ(bar()->getValue(), 500);
        EXPECT_EQ(bar()->getHigh(), 1000);
        // Two pixels of the client width are not available for filling. With a client width of 402
        // and position 500 of 1000, the filled part is 400 / 2 = 200 pixels.
        EXPECT_EQ(bar()->filledWidth(), (bar()->GetClientSize().x - 2) / 2);
    });
    // The values above change at once but the pixels change when the bar is next painted, so the
    // screen is read repeatedly. A quarter along lies in the filled half, three quarters along
    // lies beyond it.
    script->Until(
        "drawn",
        [&] {
            const auto colours = pixelsAt({0.25, 0.75});
            return colours[0] == wxColour(128, 239, 61) && colours[1] != wxColour(128, 239, 61);
        },
        std::chrono::seconds(5));
    script->Do("full, grey", [&] {
        layer.SetPos(1000);
        layer.SetBarColor(ui::RGB(100, 100, 100));
        EXPECT_EQ(bar()->getValue(), 1000);
        EXPECT_EQ(bar()->getBarColour(), wxColour(100, 100, 100));
        EXPECT_EQ(bar()->filledWidth(), bar()->GetClientSize().x - 2);
    });
    script->Until(
        "drawn grey to the end",
        [&] {
            // Samples close to both ends show that the fill spans the bar; on one 402 pixels wide
            // they are 8 and 393 pixels from its left edge.
            const auto colours = pixelsAt({0.02, 0.98});
            return colours[0] == wxColour(100, 100, 100) && colours[1] == wxColour(100, 100, 100);
        },
        std::chrono::seconds(5));
    script->Do("close", [&] { Cancel(dialog); });
    Run(dialog, *script);
}

TEST_F(WxBackendTest, BackgroundsAreTheColourTheDialogAnswers) {
    if (!XwdInstalled()) {
        GTEST_SKIP() << "xwd (x11-apps) is needed to read the screen";
    }
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    // Inside the label's and the radio button's rectangles, beside their text, and in the
    // dialog's corner: the colour the dialog answered.
    auto whiteAround = [&] {
        const wxImage screen = CaptureScreen();
        auto white = [&](const wxPoint& at) {
            return screen.GetRed(at.x, at.y) == 255 && screen.GetGreen(at.x, at.y) == 255 &&
                   screen.GetBlue(at.x, at.y) == 255;
        };
        // GetRight and GetBottom give the last pixel inside a rectangle, so the small offsets
        // below stay within it. A radio button at x 100 that is 30 wide has its right edge at 129
        // and is sampled at 128.
        const wxRect client = Frame(dialog)->client()->GetScreenRect();
        const wxRect label = Native(dialog, kLabel)->GetScreenRect();
        const wxRect radio = Native(dialog, kRadioB)->GetScreenRect();
        return white(wxPoint(client.GetRight() - 3, client.GetBottom() - 3)) &&
               white(wxPoint(label.GetRight() - 1, label.GetTop() + 1)) &&
               white(wxPoint(radio.GetRight() - 1, radio.GetTop() + 1));
    };
    script->Until("painted white", whiteAround, std::chrono::seconds(5));
    script->Do("edit fields white too", [&] {
        EXPECT_EQ(Native(dialog, kEdit)->GetBackgroundColour(), *wxWHITE);
        EXPECT_EQ(Native(dialog, kCombo)->GetBackgroundColour(), *wxWHITE);
        // Push buttons keep their face colour.
        EXPECT_FALSE(Native(dialog, kGo)->UseBackgroundColour());
        Cancel(dialog);
    });
    Run(dialog, *script);
}

TEST_F(WxBackendTest, PicturesComeFromTheProgramsOwnArt) {
    TestDialog dialog(kWindowTemplate);
    auto script = ScriptFor(dialog);
    script->Do("check", [&] {
        auto* picture = static_cast<wxStaticBitmap*>(Native(dialog, kPicture));
        const wxBitmap bitmap = picture->GetBitmap();
        EXPECT_EQ(bitmap.GetSize(), wxSize(70, 40));
        EXPECT_FALSE(bitmap.HasAlpha());
        dialog.SetIcon(ui::Icon{kIcon}, true);
        const wxIconBundle icons = Frame(dialog)->GetIcons();
        EXPECT_EQ(icons.GetIconCount(), 6u);
        for (const int size : {256, 128, 48, 32, 24, 16}) {
            // FALLBACK_NONE makes the bundle answer with an exact match or nothing, so a
            // neighbouring size cannot stand in. Together with the count of 6, this means one icon
            // for each listed size and no others.
            EXPECT_EQ(icons.GetIcon(size, wxIconBundle::FALLBACK_NONE).GetWidth(), size);
        }
        Cancel(dialog);
    });
    Run(dialog, *script);
}

} // namespace
} // namespace wxtest
