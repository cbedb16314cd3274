#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/ImageFile.h"

namespace cli {

// What one write-and-answer of an upload carries.
enum class ExchangeKind {
    LoadPacket, // a packet announcing a load or a block
    Data,       // a block of payload, answered on its own
    Stream,     // the SRAM payload, piece after piece, with one answer for all of it
    LoopExit,   // the packet that ends a QSPI phase
    Final,      // the packet that ends the upload; the board does not answer it
};

const char* ExchangeKindName(ExchangeKind kind);

struct PlannedExchange {
    std::string phase; // "load", "data", "end" (SRAM); "pka", "header+app", "app", "end" (QSPI)
    ExchangeKind kind = ExchangeKind::LoadPacket;
    std::uint32_t address = 0;      // where its payload lands, or the packet's address field
    std::uint64_t wireBytes = 0;    // bytes written for it
    std::uint64_t payloadBytes = 0; // of those, image payload
    bool answered = true;           // the procedure waits for an answer to it
};

// A run of device memory that the upload fills.
struct AddressRange {
    std::uint32_t first = 0;
    std::uint64_t size = 0;
};

// The exchanges an upload of an image makes, in the order the procedures make them (they cut the
// payload by the same region functions). Made from the image the upload loaded, checked and
// sends, never from a header read apart: the regions of a loaded image lie inside its payload,
// so the plan is never larger than the file.
struct UploadPlan {
    ImageTarget target = ImageTarget::Sram;
    std::uint64_t payloadBytes = 0;
    std::vector<AddressRange> ranges;
    std::vector<PlannedExchange> exchanges;
};

UploadPlan PlanUpload(const ImageFile& image, ImageTarget target);

} // namespace cli
