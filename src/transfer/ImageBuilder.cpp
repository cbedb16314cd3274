#include "transfer/ImageBuilder.h"

#include <algorithm>

#include "protocol/ImageHeader.h"
#include "transfer/Regions.h"

ImageBuildError BuildImage(const ImageParts& parts, std::vector<std::uint8_t>& image) {
    if (parts.pka_blocks && parts.target != ImageTarget::Qspi) {
        return ImageBuildError::PkaBlocksForSram;
    }
    if (parts.pka_blocks && parts.pka_blocks->pka.size() != kPkaBlockSize) {
        return ImageBuildError::WrongPkaBlockSize;
    }
    if (parts.pka_blocks && parts.pka_blocks->header.size() != kHeaderBlockSize) {
        return ImageBuildError::WrongHeaderBlockSize;
    }
    const std::uint64_t blocks =
        parts.pka_blocks ? std::uint64_t{kPkaBlockSize} + kHeaderBlockSize : 0;
    const std::uint64_t payload = blocks + parts.app.size();
    if (payload == 0) {
        return ImageBuildError::EmptyPayload;
    }
    if (payload + ImageHeader::kSize > 0xFFFFFFFFu) {
        return ImageBuildError::TooLarge;
    }
    const std::uint64_t appLength =
        parts.app_length.value_or(static_cast<std::uint32_t>(parts.app.size()));
    if (appLength > parts.app.size()) {
        return ImageBuildError::AppLengthTooLarge;
    }

    ImageHeader header;
    header.magic = ImageHeader::kMagic;
    header.type =
        parts.target == ImageTarget::Sram ? ImageHeader::kTypeSram : ImageHeader::kTypeQspi;
    header.pka = parts.pka_blocks ? ImageHeader::kPkaPresent : 0;
    header.app_length = static_cast<std::uint32_t>(appLength);
    header.dwn_length = static_cast<std::uint32_t>(payload);

    const auto head = header.Encode();
    image.assign(static_cast<std::size_t>(payload) + head.size(), 0);
    auto out = std::copy(head.begin(), head.end(), image.begin());
    if (parts.pka_blocks) {
        out = std::copy(parts.pka_blocks->pka.begin(), parts.pka_blocks->pka.end(), out);
        out = std::copy(parts.pka_blocks->header.begin(), parts.pka_blocks->header.end(), out);
    }
    std::copy(parts.app.begin(), parts.app.end(), out);
    return ImageBuildError::None;
}

std::string_view DescribeImageBuildError(ImageBuildError error) {
    switch (error) {
    case ImageBuildError::None:
        return "no error";
    case ImageBuildError::PkaBlocksForSram:
        return "only a QSPI image carries a PKA block and a header block";
    case ImageBuildError::WrongPkaBlockSize:
        return "the PKA block must be exactly 8192 bytes";
    case ImageBuildError::WrongHeaderBlockSize:
        return "the header block must be exactly 8192 bytes";
    case ImageBuildError::AppLengthTooLarge:
        return "the application length is larger than the application";
    case ImageBuildError::EmptyPayload:
        return "the image would have no payload, which no upload accepts";
    case ImageBuildError::TooLarge:
        return "the image would be 4 GiB or larger";
    }
    return "unknown error";
}
