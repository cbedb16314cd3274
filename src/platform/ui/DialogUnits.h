#pragma once

#include "platform/ui/Types.h"

namespace platform::ui {

// Dialog base units: the dialog font's average character width and height in pixels, as the
// back end measures them. One horizontal dialog unit is baseX / 4 pixels, one vertical
// unit baseY / 8 pixels.
struct BaseUnits {
    int x = 8;
    int y = 16;
    friend constexpr bool operator==(const BaseUnits&, const BaseUnits&) = default;
};

// a * b / c rounded half away from zero, in 64-bit (the desktop's MulDiv).
int MulDiv(int a, int b, int c);

int DluToPixelsX(int dlu, BaseUnits units);
int DluToPixelsY(int dlu, BaseUnits units);
// Converts a rectangle in dialog units to pixels (MapDialogRect).
Rect MapDialogRect(const Rect& dlu, BaseUnits units);

} // namespace platform::ui
