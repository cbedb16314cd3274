#include "platform/ui/wx/DialogFont.h"

#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

namespace platform::ui::wx {

wxFont MakeDialogFont(const DialogFont& font) {
    const wxString face = wxString::FromUTF8(font.name.data(), font.name.size());
    wxFont result = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!face.empty() && wxFontEnumerator::IsValidFacename(face)) {
        result.SetFaceName(face);
    }
    if (font.pointSize > 0) {
        result.SetPointSize(font.pointSize);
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
    return BaseUnits{static_cast<int>((width / 26 + 1) / 2), static_cast<int>(dc.GetCharHeight())};
}

} // namespace platform::ui::wx
