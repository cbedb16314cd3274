#pragma once

#include <cstdint>

// How far an upload got on the line: what the command line tells when an upload ends early.
struct UploadPosition {
    // Bytes of packets and data handed to the line.
    std::uint64_t bytesSent = 0;
    // Answers that acknowledged a block.
    int answersAcknowledged = 0;
    // The final packet, which ends the upload on the board, went out.
    bool finalPacketSent = false;

    // The board accepted part of an upload and was not sent its end: it may still be waiting
    // for the rest of the image and take the next upload's packets for it.
    bool BoardMayBeMidUpload() const { return answersAcknowledged > 0 && !finalPacketSent; }
};
