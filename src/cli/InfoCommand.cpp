#include "cli/InfoCommand.h"

#include "platform/Format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/ExitCodes.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "transfer/Crc32.h"
#include "transfer/ImageFile.h"
#include "transfer/ImageHeader.h"
#include "transfer/ImageReader.h"
#include "transfer/Regions.h"

namespace {

// Stands in for the dialog: keeps the text of the box the load would show.
class MessageRecorder : public platform::MessageBoxOwner {
public:
    // Answers OK at once, as there is no user to wait for. A later box overwrites an earlier one,
    // so message holds the last text.
    int ShowMessageBox(std::string_view text, std::string_view, unsigned) override {
        message = text;
        return platform::IDOK;
    }
    std::string message;
};

// Keeps the loader's upload trace out of the command's own output while alive.
class TraceMuted {
public:
    // Swaps in a sink that drops its text and keeps the former one. The destructor puts it back
    // even if the load throws; a copy would restore it a second time, hence no copying.
    TraceMuted() : previous_(platform::SetTraceSink([](std::string_view) {})) {}
    TraceMuted(const TraceMuted&) = delete;
    TraceMuted& operator=(const TraceMuted&) = delete;
    ~TraceMuted() { platform::SetTraceSink(std::move(previous_)); }

private:
    platform::TraceSink previous_;
};

const char* TargetName(ImageTarget target) {
    switch (target) {
    case ImageTarget::Sram:
        return "SRAM";
    case ImageTarget::Qspi:
        return "QSPI";
    }
    return "?";
}

// These names are printed as they are and also become the "name" values in the JSON, so a change
// here reaches programs that read it.
const char* PhaseName(QspiPhase phase) {
    switch (phase) {
    case QspiPhase::Pka:
        return "PKA";
    case QspiPhase::HeaderAndApp:
        return "header + App";
    case QspiPhase::OnlyApp:
        return "Only App";
    }
    return "?";
}

// Pads the name to 12 columns so that the values line up.
void Field(const char* name, const std::string& value) {
    std::printf("%-12s %s\n", name, value.c_str());
}

using platform::Format;

// Shows the bytes as hex and then as text, with a dot for what is not printable ASCII: 41 42 00 7f
// becomes 41 42 00 7f "AB..".
std::string MagicText(const std::array<std::uint8_t, 4>& magic) {
    std::string hex;
    std::string ascii;
    for (const std::uint8_t byte : magic) {
        hex += Format("%02x ", byte);
        ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    return hex + "\"" + ascii + "\"";
}

std::optional<ImageTarget> TargetOfType(std::uint8_t type) {
    if (type == ImageHeader::kTypeSram) {
        return ImageTarget::Sram;
    }
    if (type == ImageHeader::kTypeQspi) {
        return ImageTarget::Qspi;
    }
    return std::nullopt;
}

void PrintHeader(const ImageHeader& header, std::optional<ImageTarget> target) {
    Field("magic:", MagicText(header.magic));
    Field("type:", Format("0x%02x (%s)", header.type,
                          !target                         ? "neither SRAM nor QSPI"
                          : *target == ImageTarget::Sram ? "SRAM image"
                                                          : "QSPI image"));
    // An empty target compares unequal to Qspi, so an image for neither memory also reads "not
    // examined".
    const char* pkaMeaning = target != ImageTarget::Qspi ? "not examined"
                             : header.pka == ImageHeader::kPkaPresent ? "PKA block present"
                                                                      : "no PKA block";
    Field("pka:", Format("0x%02x (%s)", header.pka, pkaMeaning));
    Field("app_length:", std::to_string(header.app_length));
    Field("dwn_length:", std::to_string(header.dwn_length));
}

void PrintRegions(const ImageFile& image, ImageTarget target) {
    const Crc32 crc;
    if (target == ImageTarget::Sram) {
        const PayloadRange all{0, image.dwn_length};
        Field("region:", Format("SRAM, addr 0x%08" PRIx32 ", size %" PRIu32 ", pieces %zu of %" PRIu32
                                ", crc32 0x%08" PRIx32,
                                kSramAddress, all.size, SramPieces(image).size(), kSramPieceSize,
                                RangeCrc(crc, image.payload, all)));
        Field("verify:", Format("0x%08" PRIx32 " (crc32 of the first %" PRIu32 " bytes)",
                                RangeCrc(crc, image.payload, SramVerifiedRange(image)), image.app_length));
        return;
    }
    for (const QspiRegion& region : QspiRegions(image)) {
        Field("region:", Format("%s, addr 0x%08" PRIx32 ", size %" PRIu32 ", blocks %zu of %" PRIu32
                                ", crc32 0x%08" PRIx32,
                                PhaseName(region.phase), region.address, region.bytes.size,
                                QspiBlocks(region).size(), kQspiBlockSize, RangeCrc(crc, image.payload, region.bytes)));
    }
}

// Gives the reader's two special values their own words, because the system's texts for them do
// not describe a file.
std::string DescribeReadError(int error) {
    switch (error) {
    case ENODEV:
        return "not a regular file";
    case ENODATA:
        return "the file shrank while it was read";
    default:
        return std::strerror(error);
    }
}

// What the command writes to standard output; the exit status tells whether all of it got there.
int FinishOutput(int result) {
    // Both tests are needed: ferror remembers a write that failed earlier, even if the last flush
    // succeeds. The failure replaces result, so a refused image whose report was lost ends with 1,
    // not 2.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "tolvane info: cannot write standard output: %s\n",
                     std::strerror(error));
        return cli::kExitFailure;
    }
    return result;
}

int RunInfo(const std::string& path) {
    // One open for the header and for every check: a payload is read once at most, by the one
    // check that can pass, and a refused file only as far as its header.
    ImageFileReader reader(path);
    std::array<std::uint8_t, ImageHeader::kSize> head{};
    const std::size_t headSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader.size(), head.size()));
    const int error =
        reader.error() != 0 ? reader.error() : reader.read(0, std::span(head.data(), headSize));
    if (error != 0) {
        std::fprintf(stderr, "tolvane info: cannot read '%s': %s\n", path.c_str(),
                     DescribeReadError(error).c_str());
        return cli::kExitFailure;
    }

    Field("file:", path);
    Field("size:", std::to_string(reader.size()) + " bytes");
    std::optional<ImageTarget> target;
    if (headSize == ImageHeader::kSize) {
        const ImageHeader header = ImageHeader::Parse(head);
        target = TargetOfType(header.type);
        PrintHeader(header, target);
    } else {
        Field("header:", Format("incomplete, %zu of %zu bytes", headSize, ImageHeader::kSize));
    }
    Field("target:", target ? TargetName(*target) : "none");

    // An image for neither target is checked against both, as either upload would refuse it.
    const std::vector<ImageTarget> checked =
        target ? std::vector<ImageTarget>{*target} : std::vector<ImageTarget>{ImageTarget::Sram, ImageTarget::Qspi};
    int result = cli::kExitOk;
    for (const ImageTarget each : checked) {
        MessageRecorder recorder;
        std::optional<ImageFile> image;
        {
            const TraceMuted muted;
            image = LoadImageFile(reader, path, each, recorder);
        }
        if (!image) {
            Field("check:", Format("%s refused: \"%s\"", TargetName(each), recorder.message.c_str()));
            result = cli::kExitRefused;
            continue;
        }
        Field("check:", Format("%s passed", TargetName(each)));
        PrintRegions(*image, each);
    }
    return FinishOutput(result);
}

} // namespace

void RegisterInfoCommand(CLI::App& app, int& exitCode) {
    CLI::App* command = app.add_subcommand(
        "info", "Show an image's header, whether the upload for its target accepts it, and what it would send");
    auto path = std::make_shared<std::string>();
    command->add_option("IMAGE", *path, "firmware image file (.img)")->required()->type_name("FILE");
    command->callback([path, &exitCode] { exitCode = RunInfo(*path); });
}
