#pragma once

#include "transfer/UploadLink.h"

// The QSPI flash upload: the application region (after the PKA block, when the image has one)
// in blocks of 8192 bytes, each announced by an update packet, every packet answered, then the
// loop exit and the final packet. Returns 1 when the device acknowledged everything, 0 when an
// answer was negative or missing or the link went away, -1 when the image did not load (its
// message has been shown).
int RunQspiUpload(const UploadSetup& setup);
