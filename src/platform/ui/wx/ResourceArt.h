#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

#include "res/art/Canvas.h"

// The program's pictures by resource id, drawn by res/art, as wx bitmaps and icons.
namespace platform::ui::wx {

wxBitmap ToBitmap(const res::art::Canvas& canvas);

// Bitmap resources (154, the logo); an invalid bitmap for an unknown id.
wxBitmap LoadBitmapResource(int id);
// Icon resources (155, the application icon) at every size they come in; empty when unknown.
wxIconBundle LoadIconResource(int id);
// One size of an icon resource, as a bitmap; invalid for an unknown id.
wxBitmap LoadIconBitmap(int id, int size);

} // namespace platform::ui::wx
