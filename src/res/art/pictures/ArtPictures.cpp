#include "res/art/pictures/ArtPictures.h"

#include "res/Resource.h"
#include "res/art/Logo.h"

namespace res::art {

namespace {

platform::ui::Picture ToPicture(const Canvas& canvas) {
    return {canvas.Width(), canvas.Height(), canvas.Pixels()};
}

} // namespace

platform::ui::Picture ArtPictures::bitmap(int id) const {
    return id == res::IDB_LOGO ? ToPicture(DrawBanner()) : platform::ui::Picture{};
}

platform::ui::Picture ArtPictures::icon(int id, int size) const {
    return id == res::IDR_MAINFRAME && size > 0 ? ToPicture(DrawAppIcon(size))
                                                : platform::ui::Picture{};
}

std::vector<int> ArtPictures::iconSizes(int id) const {
    return id == res::IDR_MAINFRAME ? std::vector<int>(kAppIconSizes.begin(), kAppIconSizes.end())
                                    : std::vector<int>{};
}

} // namespace res::art
