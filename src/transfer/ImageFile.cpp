#include "transfer/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/Trace.h"
#include "transfer/Regions.h"

namespace {

constexpr std::string_view kCaption = "Error";
constexpr unsigned kBoxType = platform::MB_OK | platform::MB_ICONWARNING;

constexpr std::string_view kOpenFail =
    "Firmware binary(image) open fail. Please check the FW binary path.";
constexpr std::string_view kNotSigned = "FW image not signed. Please check the FW image.";
constexpr std::string_view kWarning = "Warning image.";
constexpr std::string_view kCheckImage = "Warning image. Please check the FW image.";
constexpr std::string_view kSelectQspi = "Warning image. Please select the QSPI.";
constexpr std::string_view kSelectSram = "Warning image. Please select the SRAM.";

constexpr std::string_view kImageExtension = ".img";
// Largest file whose size has a 32-bit count.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

using HeaderBytes = std::array<std::uint8_t, ImageHeader::kSize>;

std::nullopt_t Refuse(platform::MessageBoxOwner& owner, std::string_view message) {
    owner.showMessageBox(message, kCaption, kBoxType);
    return std::nullopt;
}

// The header's bytes, or as many of them as a shorter file has; the rest stay zero.
int ReadHeaderBytes(ImageReader& reader, HeaderBytes& bytes) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader.Size(), bytes.size()));
    return reader.Read(0, std::span<std::uint8_t>(bytes.data(), count));
}

} // namespace

bool HasImageExtension(std::string_view path) {
    // A path shorter than the extension is compared whole, which keeps substr from starting at a
    // wrapped position. "a.img" and ".img" pass, "a.IMG" does not.
    const std::string_view tail = path.size() < kImageExtension.size()
                                      ? path
                                      : path.substr(path.size() - kImageExtension.size());
    return tail == kImageExtension;
}

bool ImageSizeMatches(std::uint64_t fileSize, std::uint32_t dwnLength) {
    // In 32 bits a dwnLength of 0xFFFFFFFF plus 14 would wrap to 13 and match a 13-byte file; here
    // the sum is 0x10000000D.
    return fileSize <= kMaxFileSize && std::uint64_t{dwnLength} + ImageHeader::kSize == fileSize;
}

std::optional<ImageFile> LoadImageFile(const std::string& path, ImageTarget target,
                                       platform::MessageBoxOwner& owner) {
    int readError = 0;
    return LoadImageFile(path, target, owner, readError);
}

std::optional<ImageFile> LoadImageFile(const std::string& path, ImageTarget target,
                                       platform::MessageBoxOwner& owner, int& readError) {
    ImageFileReader reader(path);
    readError = reader.Error();
    if (readError != 0) {
        return Refuse(owner, kOpenFail);
    }
    return LoadImageFile(reader, path, target, owner, readError);
}

std::optional<ImageFile> LoadImageFile(ImageReader& reader, const std::string& path,
                                       ImageTarget target, platform::MessageBoxOwner& owner) {
    int readError = 0;
    return LoadImageFile(reader, path, target, owner, readError);
}

std::optional<ImageFile> LoadImageFile(ImageReader& reader, const std::string& path,
                                       ImageTarget target, platform::MessageBoxOwner& owner,
                                       int& readError) {
    readError = 0;
    HeaderBytes head{};
    if (readError = ReadHeaderBytes(reader, head); readError != 0) {
        return Refuse(owner, kOpenFail);
    }
    if (!HasImageExtension(path)) {
        return Refuse(owner, kNotSigned);
    }
    platform::TracePrintf("FW_IMG file (.img) \n");

    const std::uint64_t fileSize = reader.Size();
    if (fileSize <= ImageHeader::kSize) {
        platform::TracePrintf("Warning image.");
        return Refuse(owner, kWarning);
    }
    const ImageHeader header = ImageHeader::Parse(head);
    if (header.magic != ImageHeader::kMagic) {
        return Refuse(owner, kCheckImage);
    }
    if (target == ImageTarget::Sram && header.type != ImageHeader::kTypeSram) {
        return Refuse(owner, kSelectQspi);
    }
    if (target == ImageTarget::Qspi && header.type != ImageHeader::kTypeQspi) {
        return Refuse(owner, kSelectSram);
    }
    if (!ImageSizeMatches(fileSize, header.dwn_length)) {
        return Refuse(owner, kCheckImage);
    }
    const bool pka = target == ImageTarget::Qspi && header.pka == ImageHeader::kPkaPresent;
    // Refused here so that no upload can read past the payload.
    if (!RegionsFitPayload(target, pka, header.app_length, header.dwn_length)) {
        return Refuse(owner, kCheckImage);
    }

    // Every test passed: now the whole file, its size known to fit in 32 bits.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[fileSize]());
    if (buffer == nullptr) {
        readError = ENOMEM;
        return Refuse(owner, kOpenFail);
    }
    std::copy(head.begin(), head.end(), buffer.get());
    const std::span<std::uint8_t> payload(buffer.get() + ImageHeader::kSize, header.dwn_length);
    // A short read means the file shrank while it was read: its tail is not the image tested.
    if (readError = reader.Read(ImageHeader::kSize, payload); readError != 0) {
        return Refuse(owner, kOpenFail);
    }

    ImageFile image;
    image.size = static_cast<std::uint32_t>(fileSize);
    image.type = header.type;
    image.pka = pka;
    image.app_length = header.app_length;
    image.dwn_length = header.dwn_length;
    image.payload = payload;
    image.buffer = std::move(buffer);
    return image;
}

std::optional<ImageHeader> ReadImageFileHeader(const std::string& path) {
    ImageFileReader reader(path);
    HeaderBytes head{};
    if (reader.Error() != 0 || reader.Size() < head.size() || reader.Read(0, head) != 0) {
        return std::nullopt;
    }
    return ImageHeader::Parse(head);
}
