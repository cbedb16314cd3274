#include "cli/image/ImageCommand.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/image/WholeFile.h"
#include "cli/upload/UploadSummary.h"
#include "diagnosis/StopSignals.h"
#include "platform/UserMessage.h"
#include "protocol/ImageHeader.h"
#include "transfer/ImageBuilder.h"
#include "transfer/ImageFile.h"
#include "transfer/Regions.h"

namespace {

struct CreateOptions {
    std::string target;
    std::string app;
    bool withPka = false; // --pka and --header were given
    std::string pka;
    std::string header;
    std::optional<std::uint32_t> appLength;
    std::string output;
    bool force = false;
};

int Fail(int code, const std::string& message) {
    platform::WriteErrorLine(platform::Prefixed("image create", message));
    return code;
}

std::filesystem::path FromUtf8(const std::string& text) {
    // From UTF-8 explicitly: Windows would read a narrow string in its code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// What is at a path that is not a regular file, as a noun.
const char* KindName(const std::filesystem::file_status& status) {
    switch (status.type()) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::socket:
        return "a socket";
    case std::filesystem::file_type::character:
        return "a character device";
    case std::filesystem::file_type::block:
        return "a block device";
    default:
        return "something else";
    }
}

// The file OUT's bytes go to: OUT, or the file its link leads to. Empty, or why OUT is refused.
std::string ImageDestination(const std::string& output, std::string& destination) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = FromUtf8(output);
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const fs::path target = fs::canonical(path, error);
        if (error) {
            return "is a symbolic link that leads to no file: left as it is";
        }
        const std::u8string text = target.u8string();
        destination.assign(text.begin(), text.end());
    }
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return std::string("is ") + KindName(status) + ", not a regular file: left as it is";
    }
    return {};
}

bool DestinationExists(const std::string& destination) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::status(FromUtf8(destination), ignored));
}

// A PKA or header block file: anything other than 8192 bytes is refused, larger ones unread.
bool ReadBlock(const std::string& path, std::vector<std::uint8_t>& bytes, int& exitCode) {
    const cli::ReadResult read = cli::ReadWholeFile(path, kPkaBlockSize, bytes);
    if (read.status == cli::ReadResult::Status::TooLarge ||
        (read.ok() && bytes.size() != kPkaBlockSize)) {
        exitCode = Fail(cli::kExitRefused,
                        "'" + path + "' has " + cli::WithThousands(read.size) +
                            " bytes; a PKA or header block must be exactly 8,192 bytes");
        return false;
    }
    if (!read.ok()) {
        exitCode = Fail(cli::ExitStatusForReadError(read.error),
                        "cannot read '" + path + "': " + read.describe());
        return false;
    }
    return true;
}

int RunCreate(const CreateOptions& options) {
    const ImageTarget target = options.target == "qspi" ? ImageTarget::Qspi : ImageTarget::Sram;
    const bool withPka = options.withPka;
    if (withPka && target != ImageTarget::Qspi) {
        return Fail(cli::kExitUsage, "--pka and --header are for --target qspi only");
    }
    // A link stays and the file it leads to is replaced; anything but a regular file is left
    // as it is, --force or not: a device node, a FIFO, a socket or a folder is no image.
    std::string destination = options.output;
    if (const std::string why = ImageDestination(options.output, destination); !why.empty()) {
        return Fail(cli::kExitFailure, "'" + options.output + "' " + why);
    }
    if (DestinationExists(destination) && !options.force) {
        return Fail(cli::kExitFailure,
                    "'" + options.output + "' already exists; add --force to replace it");
    }

    std::vector<std::uint8_t> app;
    // The largest application that still leaves room for the header in a file below 4 GiB.
    const cli::ReadResult read =
        cli::ReadWholeFile(options.app, 0xFFFFFFFFu - ImageHeader::kSize, app);
    if (read.status == cli::ReadResult::Status::TooLarge) {
        return Fail(cli::kExitRefused,
                    std::string(DescribeImageBuildError(ImageBuildError::TooLarge)));
    }
    if (!read.ok()) {
        return Fail(cli::ExitStatusForReadError(read.error),
                    "cannot read '" + options.app + "': " + read.describe());
    }

    ImageParts parts;
    parts.target = target;
    parts.app = app;
    parts.app_length = options.appLength;
    std::vector<std::uint8_t> pka;
    std::vector<std::uint8_t> header;
    if (withPka) {
        int exitCode = cli::kExitOk;
        if (!ReadBlock(options.pka, pka, exitCode) ||
            !ReadBlock(options.header, header, exitCode)) {
            return exitCode;
        }
        parts.pka_blocks = ImageParts::PkaBlocks{pka, header};
    }

    std::vector<std::uint8_t> image;
    const ImageBuildError error = BuildImage(parts, image);
    if (error == ImageBuildError::AppLengthTooLarge) {
        return Fail(cli::kExitUsage, "--app-length " + std::to_string(*options.appLength) +
                                         " is larger than the application (" +
                                         cli::WithThousands(app.size()) + " bytes)");
    }
    if (error != ImageBuildError::None) {
        return Fail(cli::kExitRefused, std::string(DescribeImageBuildError(error)));
    }

    if (!HasImageExtension(options.output)) {
        platform::WriteErrorMessage(
            "warning: '" + options.output +
            "' does not end in \".img\"; tolvane upload refuses such a file");
    }
    // From here a temporary file exists: a stop removes it rather than ending the process.
    std::atomic<bool> stopRequested{false};
    cli::StopSignals signals([&stopRequested] { stopRequested.store(true); });
    const int written = cli::WriteFileAtomically(destination, image, options.force, &stopRequested);
    signals.finish();
    if (written == ECANCELED) {
        return Fail(cli::StopSignals::exitStatusFor(signals.received()),
                    std::string("stopped by ") + cli::StopSignals::name(signals.received()) +
                        "; '" + options.output + "' was not written");
    }
    if (written == EEXIST && !options.force) {
        return Fail(cli::kExitFailure,
                    "'" + options.output + "' already exists; add --force to replace it");
    }
    if (written == EPERM && options.force) {
        return Fail(cli::kExitFailure,
                    "'" + options.output +
                        "' belongs to another user and would not keep its owner: "
                        "left as it is");
    }
    if (written != 0) {
        return Fail(cli::kExitFailure,
                    "cannot write '" + options.output + "': " + std::strerror(written));
    }
    const ImageHeader made = ImageHeader::Parse(
        std::span<const std::uint8_t, ImageHeader::kSize>(image.data(), ImageHeader::kSize));
    // The header's fields as they are; the file's size as every count of bytes is written.
    std::printf("created %s: %s image%s, app_length %u, dwn_length %u, %s bytes\n",
                options.output.c_str(), target == ImageTarget::Sram ? "SRAM" : "QSPI",
                withPka ? " with PKA block" : "", made.app_length, made.dwn_length,
                cli::WithThousands(image.size()).c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(cli::kExitFailure,
                    std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return cli::kExitOk;
}

} // namespace

void RegisterImageCommand(CLI::App& app, int& exitCode) {
    CLI::App* image = app.add_subcommand("image", "Work with firmware image files");
    image->require_subcommand(1);

    CLI::App* create = image->add_subcommand(
        "create", "Build a firmware image (.img) from a raw application binary");
    auto options = std::make_shared<CreateOptions>();
    create->add_option("-t,--target", options->target, "memory the image is for")
        ->required()
        ->type_name("TARGET")
        // In any case, as upload takes it; the value becomes the lower-case name.
        ->transform(CLI::IsMember({"sram", "qspi"}, CLI::ignore_case));
    CLI::Option* pka = create->add_option("--pka", options->pka, "QSPI: the PKA block, 8,192 bytes")
                           ->type_name("FILE");
    CLI::Option* header =
        create->add_option("--header", options->header, "QSPI: the header block, 8,192 bytes")
            ->type_name("FILE");
    pka->needs(header);
    header->needs(pka);
    create
        ->add_option("--app-length", options->appLength,
                     "bytes of the application the image declares (default: all of it)")
        ->type_name("N");
    create->add_flag(
        "--force", options->force,
        "replace OUT if it is a regular file (or a link to one), keeping its owner and "
        "permissions");
    create->add_option("APP", options->app, "raw application binary")
        ->required()
        ->type_name("FILE");
    create->add_option("-o,--output", options->output, "image file to write")
        ->required()
        ->type_name("OUT.img");
    cli::HelpSections help;
    help.about = "The image is written whole or not at all (a temporary file beside it, renamed "
                 "into place). OUT must end in \".img\" (lower case) for tolvane upload to take "
                 "it.";
    help.exitStatus = {{"0", "The image was written."},
                       {"1", "A file could not be read or written, or OUT is not a regular "
                             "file."},
                       {"2", "An input was refused (a block of the wrong size, an empty "
                             "application) or does not exist."},
                       {"64", "Usage error (also an --app-length beyond the application)."},
                       {"129, 130, 143", "Stopped by SIGHUP, SIGINT, SIGTERM; nothing is left "
                                         "behind."}};
    help.environment = cli::NoEnvironment();
    help.files = cli::DocumentationFiles();
    help.examples = {
        {"tolvane image create -t sram app.bin -o app.img", "An SRAM image of app.bin."},
        {"tolvane image create -t qspi --pka pka.bin --header header.bin app.bin -o fw.img",
         "A QSPI image with a PKA block and a header block (8,192 bytes each)."},
        {"tolvane image create -t qspi app.bin -o fw.img --force", "Replace fw.img if it exists."}};
    create->footer(cli::FormatHelpFooter(help));
    image->footer("Commands: create. Each has its own help: tolvane image create --help.");
    create->callback([options, pka, &exitCode] {
        options->withPka = pka->count() > 0;
        exitCode = RunCreate(*options);
    });
}
