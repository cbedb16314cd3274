#include "platform/ui/wx/DialogFont.h"

#include <wx/control.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/Messages.h"
#include "platform/ui/wx/ControlMetrics.h"

namespace platform::ui::wx {

wxFont MakeDialogFont(const DialogFont& font) {
    const wxString face = wxString::FromUTF8(font.name.data(), font.name.size());
    wxFont result = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!face.empty() && wxFontEnumerator::IsValidFacename(face)) {
        result.SetFaceName(face);
    }
    if (font.pointSize > 0) {
        // A user who made the desktop's text larger or smaller than GTK's standard gets the
        // template's size in that proportion; the screen's DPI and scale apply on top, as to
        // every font.
        const double desktop = result.GetFractionalPointSize();
        const double proportion = desktop > 0 ? desktop / kStandardDesktopPoints : 1.0;
        result.SetFractionalPointSize(font.pointSize * proportion);
    }
    result.SetNumericWeight(font.weight > 0 ? font.weight : wxFONTWEIGHT_NORMAL);
    result.SetStyle(font.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    return result;
}

BaseUnits MeasureBaseUnits(const wxFont& font) {
    // A memory DC measures with the same text layout as the widgets, without a window.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxCoord width = 0;
    wxCoord height = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    // The average letter width is rounded to the nearest pixel. A width of 364 gives 364 / 26 =
    // 14, then 15 / 2 = 7; a width of 390 gives 15, then 16 / 2 = 8.
    return BaseUnits{static_cast<int>((width / 26 + 1) / 2), static_cast<int>(dc.GetCharHeight())};
}

namespace {

// A text and the width, in pixels, it must fit in.
struct TextRoom {
    wxString text;
    int width = 0;
};

bool IsLabel(const ControlTemplate& control) {
    const unsigned type = control.style & SS_TYPEMASK;
    return control.cls == ControlClass::Static && type != SS_BITMAP && type != SS_ICON;
}

// What a static text shows: "&&" is an ampersand, a single '&' marks the mnemonic.
wxString ShownText(const ControlTemplate& control) {
    wxString text = wxString::FromUTF8(control.text.data(), control.text.size());
    if ((control.style & SS_NOPREFIX) == 0) {
        text = wxControl::RemoveMnemonics(text);
    }
    return text;
}

// From a label's left edge to the nearest control that starts to its right and shares its
// line; its own width when nothing does. Group boxes frame others and stand beside nothing.
int LabelRoom(const ControlTemplate& label, const DialogTemplate& dialog) {
    int room = label.cx;
    bool found = false;
    for (const ControlTemplate& other : dialog.controls) {
        const bool groupBox =
            other.cls == ControlClass::Button && (other.style & BS_TYPEMASK) == BS_GROUPBOX;
        // Both comparisons are strict, so rows that merely touch do not share a line: a label at y
        // 10 with height 8 ends where a control at y 18 begins.
        const bool sharesLine = other.y < label.y + label.cy && label.y < other.y + other.cy;
        if (&other == &label || groupBox || !sharesLine || other.x <= label.x) {
            continue;
        }
        // The first neighbour replaces the label's own width even when it is farther away; later
        // ones can only narrow the room. A label at x 7, 40 wide, with neighbours at 60 and 90
        // gets 53.
        room = found ? std::min(room, other.x - label.x) : other.x - label.x;
        found = true;
    }
    return room;
}

std::vector<TextRoom> TextRooms(BaseUnits units, const DialogTemplate& dialog) {
    std::vector<TextRoom> rooms;
    for (const ControlTemplate& control : dialog.controls) {
        if (IsLabel(control) && !control.text.empty()) {
            rooms.push_back(
                TextRoom{ShownText(control), DluToPixelsX(LabelRoom(control, dialog), units)});
        }
        if (control.cls != ControlClass::ComboBox) {
            continue;
        }
        const int field = DluToPixelsX(control.cx, units) - kComboButtonWidth -
                          2 * (kComboTextPadding + kComboBorder);
        for (const DialogInitEntry& entry : dialog.initData) {
            if (entry.controlId == control.id && entry.message == CB_ADDSTRING) {
                rooms.push_back(
                    TextRoom{wxString::FromUTF8(entry.text.data(), entry.text.size()), field});
            }
        }
    }
    return rooms;
}

bool AllFit(const wxFont& font, const std::vector<TextRoom>& rooms) {
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    // With no texts to check this is true, and the font keeps its size.
    return std::all_of(rooms.begin(), rooms.end(), [&dc](const TextRoom& room) {
        return dc.GetTextExtent(room.text).x <= room.width;
    });
}

} // namespace

wxFont FitControlFont(const wxFont& font, BaseUnits units, const DialogTemplate& dialog) {
    const std::vector<TextRoom> rooms = TextRooms(units, dialog);
    wxFont fitted = font;
    // From 9 points the sizes tried are 8.5, 8, 7.5 and 7; from 7.2 the next is 7, not 6.7. The
    // loop ends at 7 whether or not the texts fit, and a font already that small is returned
    // unchanged.
    for (double points = font.GetFractionalPointSize();
         points > kSmallestControlPoints && !AllFit(fitted, rooms);) {
        points = std::max(kSmallestControlPoints, points - 0.5);
        fitted.SetFractionalPointSize(points);
    }
    return fitted;
}

} // namespace platform::ui::wx
