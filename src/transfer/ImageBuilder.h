#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "transfer/ImageFile.h"

// What goes into a firmware image built from raw parts.
struct ImageParts {
    // A QSPI image's PKA block and header block, sent before the application.
    struct PkaBlocks {
        std::span<const std::uint8_t> pka;    // exactly 8192 bytes
        std::span<const std::uint8_t> header; // exactly 8192 bytes
    };

    ImageTarget target = ImageTarget::Sram;
    std::span<const std::uint8_t> app;
    std::optional<PkaBlocks> pka_blocks;     // QSPI only
    std::optional<std::uint32_t> app_length; // the application's size when not given
};

enum class ImageBuildError {
    None,
    PkaBlocksForSram,     // only QSPI images carry a PKA block
    WrongPkaBlockSize,    // the PKA block is not 8192 bytes
    WrongHeaderBlockSize, // the header block is not 8192 bytes
    AppLengthTooLarge,    // app_length exceeds the application given
    EmptyPayload,         // a 14-byte file is refused by every upload
    TooLarge,             // the file would reach 4 GiB
};

// Builds header and payload in memory. Whatever it builds passes LoadImageFile for parts.target.
ImageBuildError BuildImage(const ImageParts& parts, std::vector<std::uint8_t>& image);

// A sentence for the user about a build error.
std::string_view DescribeImageBuildError(ImageBuildError error);
