#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

#include "platform/ui/Pictures.h"

// The program's pictures by resource id, from the installed picture source, as wx bitmaps and
// icons.
namespace platform::ui::wx {

// An invalid bitmap for an empty picture.
wxBitmap ToBitmap(const Picture& picture);

// Bitmap resources; an invalid bitmap for an unknown id.
wxBitmap LoadBitmapResource(int id);
// Icon resources at every size they come in; empty when unknown.
wxIconBundle LoadIconResource(int id);
// One size of an icon resource, as a bitmap; invalid for an unknown id.
wxBitmap LoadIconBitmap(int id, int size);

} // namespace platform::ui::wx
