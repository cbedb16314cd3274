#pragma once

#include <cstdint>
#include <span>

#include "protocol/UpdatePacket.h"
#include "transfer/UploadLink.h"

// One exchange of the upload procedures: a block out, the device's four-byte answer back. Each
// returns false when the upload must end: the link was not usable (nothing was written or
// printed), or the answer was negative or missing.

// The update packet as it stands. sendTrace is printed once it is out, with the packet's keep
// and addr as its values; the answer is printed with responseTrace (ack, nak, end).
bool ExchangePacket(UploadLink& link, const UpdatePacket& packet, const char* sendTrace,
                    const char* responseTrace);
// A data packet: bytes straight from the image, no trace of its own.
bool ExchangeData(UploadLink& link, std::span<const std::uint8_t> bytes, const char* responseTrace);

// The first half of an exchange: false, with nothing written, when the link is not usable;
// otherwise stale answers are dropped, the block is written as an answered block and the latch
// armed when the write went through.
bool SendBlock(UploadLink& link, std::span<const std::uint8_t> bytes);
// Writes the block that the device answers once it has the block's last byte (a packet, a QSPI
// block, the last SRAM piece): every byte but the last, then the discard of all that was received
// meanwhile, then the last byte. False when the line did not take the bytes; the latch then holds
// the refusal.
bool WriteAnsweredBlock(UploadLink& link, std::span<const std::uint8_t> bytes);
// Prints an answer with a format whose two "%d" are ack and nak and whose "0x%x", if any, is
// the end byte.
void PrintResponse(const char* format, const Response& answer);

// The last packet of an upload, which is not answered. With lateReplyCollected the latch is
// armed again after the write, so a late reply is taken in and read by nobody.
bool WriteFinalPacket(UploadLink& link, const UpdatePacket& packet, bool lateReplyCollected);
