#include "platform/ui/wx/ResourceArt.h"

#include <cstring>

#include <wx/image.h>

#include "res/Resource.h"
#include "res/art/Logo.h"

namespace platform::ui::wx {

wxBitmap ToBitmap(const res::art::Canvas& canvas) {
    const int width = canvas.Width();
    const int height = canvas.Height();
    wxImage image(width, height, false);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const auto& pixels = canvas.Pixels();
    bool opaque = true;
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
        std::memcpy(rgb + 3 * i, pixels.data() + 4 * i, 3);
        alpha[i] = pixels[4 * i + 3];
        opaque = opaque && alpha[i] == 255;
    }
    if (opaque) {
        image.ClearAlpha(); // a 24-bit picture, as bitmap resources are
    }
    return wxBitmap(image);
}

wxBitmap LoadBitmapResource(int id) {
    return id == res::IDB_LOGO ? ToBitmap(res::art::DrawBanner()) : wxBitmap();
}

wxIconBundle LoadIconResource(int id) {
    wxIconBundle bundle;
    if (id != res::IDR_MAINFRAME) {
        return bundle;
    }
    for (const int size : res::art::kAppIconSizes) {
        wxIcon icon;
        icon.CopyFromBitmap(ToBitmap(res::art::DrawAppIcon(size)));
        bundle.AddIcon(icon);
    }
    return bundle;
}

wxBitmap LoadIconBitmap(int id, int size) {
    return id == res::IDR_MAINFRAME ? ToBitmap(res::art::DrawAppIcon(size)) : wxBitmap();
}

} // namespace platform::ui::wx
