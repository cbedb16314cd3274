#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/ui/Pictures.h"

// The program's pictures as GDI objects for the Win32 back end.
namespace platform::ui::win32 {

// A 32-bit top-down DIB section with premultiplied alpha, as AlphaBlend and static controls
// with SS_BITMAP take it. nullptr for an empty picture, one whose pixels do not match its size,
// or when GDI refuses. The caller owns it: DeleteObject, or hold it in a UniqueBitmap.
HBITMAP MakeNativeBitmap(const Picture& picture);

// An icon of the picture's size: a 32-bit colour bitmap with straight alpha (black where fully
// transparent) and a mask that is set there, for drawing that ignores alpha. nullptr as for
// MakeNativeBitmap. The caller owns it: DestroyIcon, or hold it in a UniqueIcon.
HICON MakeNativeIcon(const Picture& picture);

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

} // namespace platform::ui::win32
