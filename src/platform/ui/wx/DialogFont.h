#pragma once

#include <wx/font.h>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

namespace platform::ui::wx {

// The size of the desktop's own text when its user has changed nothing (GTK's default
// gtk-font-name, "Sans 10").
constexpr double kStandardDesktopPoints = 10.0;

// The font a dialog template names ("Segoe UI Symbol", "MS Shell Dlg", ...), or the desktop's
// own font when this machine has no such face, at the template's weight and at its size
// scaled as the user scaled the desktop's text (kStandardDesktopPoints stands for the size
// the template was made against).
wxFont MakeDialogFont(const DialogFont& font);

// Dialog base units of a font as the desktop defines them: the average width of the 52 Latin
// letters, rounded, and the character height.
BaseUnits MeasureBaseUnits(const wxFont& font);

// The font for the controls of a dialog laid out with `units`: `font` itself, or made smaller
// in half points (not below kSmallestControlPoints) until every text the template gives fits
// the room the template leaves it. A label's room reaches to the nearest control to its right
// on its line; a combo box's is its edit field. The template was made for a face that this
// machine may not have, and the faces that stand in for it are wider.
wxFont FitControlFont(const wxFont& font, BaseUnits units, const DialogTemplate& dialog);

} // namespace platform::ui::wx
