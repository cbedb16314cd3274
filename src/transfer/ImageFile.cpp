#include "transfer/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/Trace.h"
#include "transfer/ImageHeader.h"
#include "transfer/Regions.h"

namespace {

constexpr std::string_view kCaption = "Error";
constexpr unsigned kBoxType = platform::MB_OK | platform::MB_ICONWARNING;

constexpr std::string_view kOpenFail = "Firmware binary(image) open fail. Please check the FW binary path.";
constexpr std::string_view kNotSigned = "FW image not signed. Please check the FW image.";
constexpr std::string_view kWarning = "Warning image.";
constexpr std::string_view kCheckImage = "Warning image. Please check the FW image.";
constexpr std::string_view kSelectQspi = "Warning image. Please select the QSPI.";
constexpr std::string_view kSelectSram = "Warning image. Please select the SRAM.";

constexpr std::string_view kImageExtension = ".img";
// Largest file whose size has a 32-bit count.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

struct FileBytes {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint64_t size = 0; // the file's size; the buffer holds all of it unless it is too large
};

// Reads the file whole into a zero-filled buffer. A file too large to be an image is read only as
// far as its header, so that the checks run in their usual order without holding gigabytes.
// Fails when the path cannot be opened, is not a regular file, memory runs out or a read fails.
bool ReadImageBytes(const std::string& path, FileBytes& out) {
    if (path.find('\0') != std::string::npos) {
        return false; // the system would open a shorter path than the one tested below
    }
    // Non-blocking so that a FIFO or device named by mistake cannot hang the open.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        return false;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    out.size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t toRead = out.size <= kMaxFileSize ? out.size : ImageHeader::kSize;
    out.buffer.reset(new (std::nothrow) std::uint8_t[toRead]());
    if (out.buffer == nullptr) {
        return false;
    }
    // A file that shrank since fstat leaves zeros at the end, which the checks then see.
    std::uint64_t done = 0;
    while (done < toRead) {
        const ssize_t got = ::pread(file.get(), out.buffer.get() + done, toRead - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::nullopt_t Refuse(platform::MessageBoxOwner& owner, std::string_view message) {
    owner.ShowMessageBox(message, kCaption, kBoxType);
    return std::nullopt;
}

} // namespace

bool HasImageExtension(std::string_view path) {
    const std::string_view tail = path.size() < kImageExtension.size() ? path : path.substr(path.size() - kImageExtension.size());
    return tail == kImageExtension;
}

bool ImageSizeMatches(std::uint64_t fileSize, std::uint32_t dwnLength) {
    return fileSize <= kMaxFileSize && std::uint64_t{dwnLength} + ImageHeader::kSize == fileSize;
}

std::optional<ImageFile> LoadImageFile(const std::string& path, ImageTarget target, platform::MessageBoxOwner& owner) {
    FileBytes file;
    if (!ReadImageBytes(path, file)) {
        return Refuse(owner, kOpenFail);
    }
    if (!HasImageExtension(path)) {
        return Refuse(owner, kNotSigned);
    }
    platform::TracePrintf("FW_IMG file (.img) \n");

    if (file.size <= ImageHeader::kSize) {
        platform::TracePrintf("Warning image.");
        return Refuse(owner, kWarning);
    }
    const ImageHeader header =
        ImageHeader::Parse(std::span<const std::uint8_t, ImageHeader::kSize>(file.buffer.get(), ImageHeader::kSize));
    if (header.magic != ImageHeader::kMagic) {
        return Refuse(owner, kCheckImage);
    }
    if (target == ImageTarget::Sram && header.type != ImageHeader::kTypeSram) {
        return Refuse(owner, kSelectQspi);
    }
    if (target == ImageTarget::Qspi && header.type != ImageHeader::kTypeQspi) {
        return Refuse(owner, kSelectSram);
    }
    if (!ImageSizeMatches(file.size, header.dwn_length)) {
        return Refuse(owner, kCheckImage);
    }
    const bool pka = target == ImageTarget::Qspi && header.pka == ImageHeader::kPkaPresent;
    // Refused here so that no upload can read past the payload.
    if (!RegionsFitPayload(target, pka, header.app_length, header.dwn_length)) {
        return Refuse(owner, kCheckImage);
    }

    ImageFile image;
    image.size = static_cast<std::uint32_t>(file.size);
    image.type = header.type;
    image.pka = pka;
    image.app_length = header.app_length;
    image.dwn_length = header.dwn_length;
    image.payload = std::span<const std::uint8_t>(file.buffer.get() + ImageHeader::kSize, header.dwn_length);
    image.buffer = std::move(file.buffer);
    return image;
}
