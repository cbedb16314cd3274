/*
 * Scales dialog units to pixels through one rounding division, so positions and sizes round alike.
 */
#include "platform/ui/DialogUnits.h"

#include <cstdint>

namespace platform::ui {

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // Adding half the divisor to the magnitude rounds halves away from zero: 7 * 6 / 4 gives (42 +
    // 2) / 4 = 11, and -7 gives -11.
    const std::int64_t half = (c > 0 ? c : -c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c > 0 ? c : -c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int DluToPixelsX(int dlu, BaseUnits units) {
    return MulDiv(dlu, units.x, 4);
}

int DluToPixelsY(int dlu, BaseUnits units) {
    return MulDiv(dlu, units.y, 8);
}

Rect MapDialogRect(const Rect& dlu, BaseUnits units) {
    return Rect{DluToPixelsX(dlu.left, units), DluToPixelsY(dlu.top, units),
                DluToPixelsX(dlu.right, units), DluToPixelsY(dlu.bottom, units)};
}

} // namespace platform::ui
