/*
 * Turns the text of a message box, or an errno value, into one extra line that tells a
 * command-line user what to change. ImageHintFor compares the box text with three fixed strings:
 * the two that ask for another target lead to TargetHint, which reads the image's header again,
 * and the missing-image one leads to MissingHint, which works from the path and the current
 * folder. DescribeImageReadError stands apart and needs only its arguments.
 */
#include "cli/image/ImageHint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/UserMessage.h"
#include "transfer/ImageFile.h"

namespace cli {

namespace {

// The loader's and the Upload command's box texts this hint follows.
constexpr std::string_view kSelectQspi = "Warning image. Please select the QSPI.";
constexpr std::string_view kSelectSram = "Warning image. Please select the SRAM.";
constexpr std::string_view kImageMissing = "Image not exist. Please check the FW image path.";

std::string TargetHint(const std::string& imagePath) {
    const std::optional<ImageHeader> header = ReadImageFileHeader(imagePath);
    if (!header) {
        return {}; // gone since the load read it
    }
    // The type in the header decides, not the wording of the box, so the hint names the target the
    // image was built for.
    if (header->type == ImageHeader::kTypeQspi) {
        return platform::Prefixed("this is a QSPI image: use --target qspi");
    }
    if (header->type == ImageHeader::kTypeSram) {
        return platform::Prefixed("this is an SRAM image: use --target sram");
    }
    // Either target refuses it: naming the other one would send the user round in circles.
    char text[128];
    std::snprintf(text, sizeof text,
                  "this image is for neither target: its type is 0x%02X (SRAM 0x%02X, QSPI 0x%02X)",
                  header->type, ImageHeader::kTypeSram, ImageHeader::kTypeQspi);
    return platform::Prefixed(text);
}

std::string MissingHint(const std::string& imagePath) {
    if (imagePath.empty()) {
        return platform::Prefixed("the image path is empty");
    }
    std::string text = platform::Prefixed("no file at '") + imagePath + "'";
    const std::filesystem::path path(imagePath);
    std::error_code error;
    if (path.is_relative()) {
        // When the current folder cannot be determined, only this addition is dropped; the rest of
        // the line still stands.
        if (const auto folder = std::filesystem::current_path(error); !error) {
            text += " (in " + folder.string() + ")";
        }
    }
    return text;
}

} // namespace

std::string DescribeImageReadError(const std::string& imagePath, int error) {
    const std::string text = platform::Prefixed("cannot open ") + imagePath + ": ";
    switch (error) {
    case ENODEV:
        return text + "not a regular file";
    case ENODATA:
        return platform::Prefixed("cannot read ") + imagePath + ": it shrank while it was read";
    default:
        return text + std::strerror(error);
    }
}

std::string ImageHintFor(std::string_view boxText, const std::string& imagePath) {
    // The comparison is exact: a text that differs in one character gets no hint.
    if (boxText == kSelectQspi || boxText == kSelectSram) {
        return TargetHint(imagePath);
    }
    if (boxText == kImageMissing) {
        return MissingHint(imagePath);
    }
    return {};
}

} // namespace cli
