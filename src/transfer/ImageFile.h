#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/MessageBox.h"
#include "protocol/ImageHeader.h"
#include "transfer/ImageReader.h"

// The memory an upload writes to, chosen with the dialog's radio buttons.
enum class ImageTarget { Sram, Qspi };

// A firmware image loaded for one upload. It owns the whole file; payload views into that heap
// buffer, so it stays valid when the ImageFile is moved. Only LoadImageFile makes valid ones:
// their regions lie inside the payload.
struct ImageFile {
    std::unique_ptr<std::uint8_t[]> buffer; // the whole file
    std::uint32_t size = 0;                 // file size in bytes
    std::uint8_t type = 0;
    bool pka = false; // QSPI images only: the payload begins with the PKA block
    std::uint32_t app_length = 0;
    std::uint32_t dwn_length = 0;
    std::span<const std::uint8_t> payload; // dwn_length bytes after the header
};

// Opens the file at path through ImageFileReader and loads it as below; a file that does not open
// gets the open-fail box.
std::optional<ImageFile> LoadImageFile(const std::string& path, ImageTarget target,
                                       platform::MessageBoxOwner& owner);
// As above; readError receives why the file could not be opened or read when the open-fail box
// was shown (an errno value: ENODEV for a file that is not a regular one, ENODATA for one that
// shrank while it was read), else 0. The box's text names no cause: a caller may.
std::optional<ImageFile> LoadImageFile(const std::string& path, ImageTarget target,
                                       platform::MessageBoxOwner& owner, int& readError);

// Runs the checks for target in their fixed order on the header alone, and reads the payload
// only once all of them passed, so a refused file costs no more than its header. The first failed
// check shows its message box ("Error", warning icon, OK) through owner and yields no image; a
// read that fails or comes up short (the file shrank) shows the open-fail box. path is the name
// the extension test examines. Writes the loader's trace lines through platform::TracePrintf.
std::optional<ImageFile> LoadImageFile(ImageReader& reader, const std::string& path,
                                       ImageTarget target, platform::MessageBoxOwner& owner);
// As above, with the cause of an open-fail box in readError (see the path form).
std::optional<ImageFile> LoadImageFile(ImageReader& reader, const std::string& path,
                                       ImageTarget target, platform::MessageBoxOwner& owner,
                                       int& readError);

// The header of the file at path, read alone and through the same kind of open as the load:
// nullopt when the file does not open, is not a regular file or is shorter than a header. Nothing
// is checked and nothing is shown.
std::optional<ImageHeader> ReadImageFileHeader(const std::string& path);

// The extension test: the path ends in exactly ".img", case-sensitively.
bool HasImageExtension(std::string_view path);

// The length test: a file of fileSize bytes holds the header and exactly dwnLength payload bytes.
// Computed without wrapping; a file of 4 GiB or more never passes, as its size has no 32-bit count.
bool ImageSizeMatches(std::uint64_t fileSize, std::uint32_t dwnLength);
