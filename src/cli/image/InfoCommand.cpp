/*
 * Reports on a firmware image without sending it: its header, the verdict of the load checks, and
 * the regions with their CRCs. RunInfo opens the file once through an ImageFileReader, fills an
 * InfoFacts and runs LoadImageFile for the target the header names, or for both when it names
 * none. MessageRecorder captures the text of a refusal, and CollectRegions fills in a check that
 * passed. Only then does PrintText or PrintJson write the facts, so both forms rest on the same
 * findings, and FinishOutput has the last word on the exit status.
 */
#include "cli/image/InfoCommand.h"

#include "platform/Format.h"

#include <nlohmann/json.hpp>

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
#include "cli/HelpText.h"
#include "cli/upload/UploadSummary.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "platform/UserMessage.h"
#include "protocol/Crc32.h"
#include "protocol/ImageHeader.h"
#include "transfer/ImageFile.h"
#include "transfer/ImageReader.h"
#include "transfer/Regions.h"

namespace {

// Stands in for the dialog: keeps the text of the box the load would show.
class MessageRecorder : public platform::MessageBoxOwner {
public:
    // Answers OK at once, so that the load goes on without a user. A later box overwrites the text
    // of an earlier one.
    int showMessageBox(std::string_view text, std::string_view, unsigned) override {
        message = text;
        return platform::IDOK;
    }
    std::string message;
};

// Keeps the loader's upload trace out of the command's own output while alive.
class TraceMuted {
public:
    // What SetTraceSink returns is kept and handed back to it by the destructor. Copying is
    // deleted because a copy would restore the sink a second time, and too early.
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
    // Reached only by a value outside the enumeration. With no default label in the switch, a
    // compiler can warn when a new enumerator is not handled.
    return "?";
}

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

using platform::Format;

// What the command found, shown as text or as JSON.
struct RegionFacts {
    std::string name; // "SRAM", "PKA", "header + App", "Only App"
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::size_t blocks = 0; // SRAM: pieces
    std::uint32_t blockSize = 0;
    std::uint32_t crc = 0;
};

struct VerifyFacts {
    std::uint32_t crc = 0;
    std::uint32_t length = 0;
};

struct CheckFacts {
    ImageTarget target = ImageTarget::Sram;
    // Unset means the check passed. When it is set, regions stays empty and verify unset.
    std::optional<std::string> refusal; // the message the upload would show
    std::vector<RegionFacts> regions;
    // Filled for SRAM only; a QSPI check leaves it unset, so the text has no verify line and the
    // JSON shows null.
    std::optional<VerifyFacts> verify;
};

struct InfoFacts {
    std::string path;
    std::uint64_t size = 0;
    std::optional<ImageHeader> header;
    // How many header bytes the file could supply, at most ImageHeader::kSize. With fewer than
    // that, header and target both stay unset.
    std::size_t headerBytes = 0;
    std::optional<ImageTarget> target;
    std::vector<CheckFacts> checks;
};

// Pads the label to 12 characters so that the values line up in one column. A longer label would
// push its value to the right rather than be cut.
void Field(const char* name, const std::string& value) {
    std::printf("%-12s %s\n", name, value.c_str());
}

// Shows the bytes in hex and then as quoted ASCII, with a dot for whatever is not printable: 41 42
// 00 7f becomes 41 42 00 7f "AB..". The space after the last hex pair separates the two parts.
std::string MagicText(const std::array<std::uint8_t, 4>& magic) {
    std::string hex;
    std::string ascii;
    for (const std::uint8_t byte : magic) {
        hex += Format("%02x ", byte);
        ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    return hex + "\"" + ascii + "\"";
}

// An unknown type gives no target rather than a default one; RunInfo then checks the image against
// both.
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
                          !target                        ? "neither SRAM nor QSPI"
                          : *target == ImageTarget::Sram ? "SRAM image"
                                                         : "QSPI image"));
    // The pka byte is interpreted only for a QSPI image. For other types the raw value is still
    // printed, but without a meaning.
    const char* pkaMeaning = target != ImageTarget::Qspi              ? "not examined"
                             : header.pka == ImageHeader::kPkaPresent ? "PKA block present"
                                                                      : "no PKA block";
    Field("pka:", Format("0x%02x (%s)", header.pka, pkaMeaning));
    Field("app_length:", std::to_string(header.app_length));
    Field("dwn_length:", std::to_string(header.dwn_length));
}

// Expects an image that LoadImageFile accepted for check.target. SRAM gives one region, the first
// dwn_length bytes of the payload, plus a separate CRC over SramVerifiedRange, since that range
// need not be the whole download. QSPI gives one entry per region, in the order QspiRegions
// returns them, and no verify value.
void CollectRegions(const ImageFile& image, CheckFacts& check) {
    const Crc32 crc;
    if (check.target == ImageTarget::Sram) {
        const PayloadRange all{0, image.dwn_length};
        check.regions.push_back({"SRAM", kSramAddress, all.size, SramPieces(image).size(),
                                 kSramPieceSize, RangeCrc(crc, image.payload, all)});
        check.verify =
            VerifyFacts{RangeCrc(crc, image.payload, SramVerifiedRange(image)), image.app_length};
        return;
    }
    for (const QspiRegion& region : QspiRegions(image)) {
        check.regions.push_back({PhaseName(region.phase), region.address, region.bytes.size,
                                 QspiBlocks(region).size(), kQspiBlockSize,
                                 RangeCrc(crc, image.payload, region.bytes)});
    }
}

// Prints one labelled line per fact, in a fixed order: file, header, target, then each check with
// its regions. A refused check ends after its message, as it has no regions to show.
void PrintText(const InfoFacts& facts) {
    Field("file:", facts.path);
    Field("size:", cli::WithThousands(facts.size) + " bytes");
    if (facts.header) {
        PrintHeader(*facts.header, facts.target);
    } else {
        Field("header:",
              Format("incomplete, %zu of %zu bytes", facts.headerBytes, ImageHeader::kSize));
    }
    Field("target:", facts.target ? TargetName(*facts.target) : "none");
    for (const CheckFacts& check : facts.checks) {
        if (check.refusal) {
            Field("check:",
                  Format("%s refused: \"%s\"", TargetName(check.target), check.refusal->c_str()));
            continue;
        }
        Field("check:", Format("%s passed", TargetName(check.target)));
        for (const RegionFacts& region : check.regions) {
            // The PRIx32 and PRIu32 macros match the fixed-width fields on each platform, while
            // the block count is a size_t and takes %zu.
            Field("region:", Format("%s, addr 0x%08" PRIx32 ", size %" PRIu32 ", %s %zu of %" PRIu32
                                    ", crc32 0x%08" PRIx32,
                                    region.name.c_str(), region.address, region.size,
                                    check.target == ImageTarget::Sram ? "pieces" : "blocks",
                                    region.blocks, region.blockSize, region.crc));
        }
        if (check.verify) {
            Field("verify:",
                  Format("0x%08" PRIx32 " (crc32 of the first %s bytes)", check.verify->crc,
                         cli::WithThousands(check.verify->length).c_str()));
        }
    }
}

// The JSON names are lower case, spelled like the values of --target, and separate from TargetName
// so that the wording of the text output can change without breaking scripts.
const char* TargetKey(ImageTarget target) {
    return target == ImageTarget::Sram ? "sram" : "qspi";
}

// Writes the same set of top-level keys and check keys for each image. What could not be found out
// is null and an absent list is empty, so a script can tell a missing value from zero.
void PrintJson(const InfoFacts& facts) {
    using nlohmann::json;
    json header = nullptr;
    if (facts.header) {
        const ImageHeader& h = *facts.header;
        header = {
            {"magic", Format("%02x%02x%02x%02x", h.magic[0], h.magic[1], h.magic[2], h.magic[3])},
            {"type", h.type},
            {"pka", h.pka},
            {"app_length", h.app_length},
            {"dwn_length", h.dwn_length}};
    }
    // A default-constructed json value is null; array() makes an empty list print as [] instead.
    json checks = json::array();
    for (const CheckFacts& check : facts.checks) {
        json regions = json::array();
        for (const RegionFacts& region : check.regions) {
            regions.push_back({{"name", region.name},
                               {"address", region.address},
                               {"size", region.size},
                               {"blocks", region.blocks},
                               {"block_size", region.blockSize},
                               {"crc32", region.crc}});
        }
        json verify = nullptr;
        if (check.verify) {
            verify = {{"crc32", check.verify->crc}, {"length", check.verify->length}};
        }
        checks.push_back({{"target", TargetKey(check.target)},
                          {"passed", !check.refusal},
                          {"message", check.refusal ? json(*check.refusal) : json(nullptr)},
                          {"regions", regions},
                          {"verify", verify}});
    }
    const json doc = {{"file", facts.path},
                      {"size", facts.size},
                      {"header", header},
                      {"header_bytes", facts.headerBytes},
                      {"target", facts.target ? json(TargetKey(*facts.target)) : json(nullptr)},
                      {"checks", checks}};
    // A path that is not UTF-8 becomes U+FFFD rather than an exception.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // The result is not looked at here: a failed write leaves the stream's error flag set, which
    // FinishOutput tests.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// ENODEV and ENODATA get their own wording because the system's text for them would speak of
// devices or data, not of what happened to the file.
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
    // Output may still sit in the buffer, so the flush brings out an error such as a full disk,
    // and ferror catches one from an earlier write. Either replaces result, even a refusal: 2
    // becomes 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        // Copied first, because building the message below may change errno.
        const int error = errno;
        platform::WriteErrorLine(platform::Prefixed(
            "info", std::string("cannot write standard output: ") + std::strerror(error)));
        return cli::kExitFailure;
    }
    return result;
}

int RunInfo(const std::string& path, bool json) {
    // One open for the header and for every check: a payload is read once at most, by the one
    // check that can pass, and a refused file only as far as its header.
    ImageFileReader reader(path);
    std::array<std::uint8_t, ImageHeader::kSize> head{};
    // The smaller value is chosen in 64 bits and narrowed afterwards, so the size of a huge file
    // cannot wrap around in the cast. The result is at most head.size(), which keeps the read
    // inside the array.
    const std::size_t headSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader.Size(), head.size()));
    // An error from opening takes precedence, and nothing is read then. Size() above is used
    // before this test, but only to limit the length of the read.
    const int error =
        reader.Error() != 0 ? reader.Error() : reader.Read(0, std::span(head.data(), headSize));
    if (error != 0) {
        platform::WriteErrorLine(
            platform::Prefixed("info", "cannot read '" + path + "': " + DescribeReadError(error)));
        return cli::ExitStatusForReadError(error);
    }

    InfoFacts facts;
    facts.path = path;
    facts.size = reader.Size();
    facts.headerBytes = headSize;
    // Only a complete header is parsed; the unread tail of head would otherwise pass for zero
    // fields.
    if (headSize == ImageHeader::kSize) {
        facts.header = ImageHeader::Parse(head);
        facts.target = TargetOfType(facts.header->type);
    }

    // An image for neither target is checked against both, as either upload would refuse it.
    const std::vector<ImageTarget> checked =
        facts.target ? std::vector<ImageTarget>{*facts.target}
                     : std::vector<ImageTarget>{ImageTarget::Sram, ImageTarget::Qspi};
    // One refused check is enough to change this, and nothing sets it back, so with two targets a
    // later pass would not hide an earlier refusal.
    int result = cli::kExitOk;
    for (const ImageTarget each : checked) {
        MessageRecorder recorder;
        std::optional<ImageFile> image;
        {
            // The block ends the muting as soon as the load returns, before the report is printed.
            const TraceMuted muted;
            image = LoadImageFile(reader, path, each, recorder);
        }
        CheckFacts check;
        check.target = each;
        if (!image) {
            check.refusal = recorder.message;
            result = cli::kExitRefused;
        } else {
            CollectRegions(*image, check);
        }
        facts.checks.push_back(std::move(check));
    }
    if (json) {
        PrintJson(facts);
    } else {
        PrintText(facts);
    }
    return FinishOutput(result);
}

} // namespace

void RegisterInfoCommand(CLI::App& app, int& exitCode) {
    CLI::App* command = app.add_subcommand("info", "Show an image's header, whether the upload for "
                                                   "its target accepts it, and what it would send");
    // The option values are shared because they must outlive this function: the parser fills them
    // later, and the callback holds its own pointers to them. exitCode is captured by reference,
    // so the caller's variable has to live until parsing is over.
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    command->add_option("IMAGE", *path, "firmware image file (.img)")
        ->required()
        ->type_name("FILE");
    command->add_flag("--json", *json, "One JSON document instead of text (its schema: see Files)");
    cli::HelpSections help;
    help.about = "Reads the image as the upload would, without a port: a refused file costs no "
                 "more than its header.";
    help.exitStatus = {{"0", "The upload for the image's target would accept it."},
                       {"1", "The file could not be read, or standard output not written."},
                       {"2", "The upload would refuse the image, or it does not exist."},
                       {"64", "Usage error."}};
    help.environment = cli::NoEnvironment();
    help.files = cli::DocumentationFiles();
    help.examples = {{"tolvane info app.img", "The header, the checks and what would be sent."},
                     {"tolvane info --json app.img | jq .checks[0].passed",
                      "Whether the upload would take it, for a script."}};
    command->footer(cli::FormatHelpFooter(help));
    command->callback([path, json, &exitCode] { exitCode = RunInfo(*path, *json); });
}
