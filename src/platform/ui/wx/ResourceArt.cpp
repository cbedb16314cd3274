/*
 * Turns pictures from the installed source into wx bitmaps and icon bundles. The loaders look the
 * source up on each call and pass its RGBA data through ToBitmap; with no source installed they
 * return an invalid bitmap or an empty bundle.
 */
#include "platform/ui/wx/ResourceArt.h"

#include <cstring>

#include <wx/image.h>

namespace platform::ui::wx {

wxBitmap ToBitmap(const Picture& picture) {
    const auto count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    // The buffer must hold exactly four bytes a pixel, so a 2 by 3 picture needs 24; the copy loop
    // below relies on this to stay in bounds.
    if (picture.empty() || picture.rgba.size() != count * 4) {
        return wxBitmap();
    }
    wxImage image(picture.width, picture.height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    bool opaque = true;
    for (std::size_t i = 0; i < count; ++i) {
        // wxImage keeps colour and alpha in separate planes, so each four-byte pixel is split
        // three and one.
        std::memcpy(rgb + 3 * i, picture.rgba.data() + 4 * i, 3);
        alpha[i] = picture.rgba[4 * i + 3];
        opaque = opaque && alpha[i] == 255;
    }
    if (opaque) {
        image.ClearAlpha(); // a 24-bit picture, as bitmap resources are
    }
    return wxBitmap(image);
}

wxBitmap LoadBitmapResource(int id) {
    const PictureSource* source = InstalledPictureSource();
    return source != nullptr ? ToBitmap(source->bitmap(id)) : wxBitmap();
}

wxIconBundle LoadIconResource(int id) {
    wxIconBundle bundle;
    const PictureSource* source = InstalledPictureSource();
    if (source == nullptr) {
        return bundle;
    }
    for (const int size : source->iconSizes(id)) {
        wxIcon icon;
        icon.CopyFromBitmap(ToBitmap(source->icon(id, size)));
        bundle.AddIcon(icon);
    }
    return bundle;
}

wxBitmap LoadIconBitmap(int id, int size) {
    const PictureSource* source = InstalledPictureSource();
    return source != nullptr ? ToBitmap(source->icon(id, size)) : wxBitmap();
}

} // namespace platform::ui::wx
