#pragma once

#include "platform/ui/Pictures.h"

// Icon 155 and bitmap 154, drawn by res/art, for the windowing layer's back ends.
namespace res::art {

class ArtPictures final : public platform::ui::PictureSource {
public:
    platform::ui::Picture bitmap(int id) const override;
    platform::ui::Picture icon(int id, int size) const override;
    std::vector<int> iconSizes(int id) const override;
};

} // namespace res::art
