#pragma once

#include <string>
#include <string_view>

namespace cli {

// What the command line adds below a message box about the image, so that the user knows what
// to change: after "Please select the QSPI." (or the SRAM) which --target the image at imagePath
// was built for, read from its header; after "Image not exist." the path that was looked up.
// One line beginning "tolvane: ", no line feed; empty for every other box.
std::string ImageHintFor(std::string_view boxText, const std::string& imagePath);

} // namespace cli
