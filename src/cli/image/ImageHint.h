#pragma once

#include <string>
#include <string_view>

namespace cli {

// What the command line adds below a message box about the image, so that the user knows what
// to change: after "Please select the QSPI." (or the SRAM) which --target the image at imagePath
// was built for, read from its header; after "Image not exist." the path that was looked up.
// One line beginning "tolvane: ", no line feed; empty for every other box.
std::string ImageHintFor(std::string_view boxText, const std::string& imagePath);

// What the command line adds below the loader's open-fail box, whose text names no cause: why
// the image at imagePath could not be opened or read (error: an errno value, see LoadImageFile),
// e.g. "tolvane: cannot open app.img: Too many open files". One line, no line feed.
std::string DescribeImageReadError(const std::string& imagePath, int error);

} // namespace cli
