#pragma once

#include "transfer/UploadLink.h"

// The SRAM upload: one load packet for the whole payload, the payload in pieces of 4096 bytes
// without answers between them, one answer for all, then the final packet. Returns 1 when the
// device acknowledged everything, 0 when an answer was negative or missing or the link went
// away, -1 when the image did not load (its message has been shown).
int RunSramUpload(const UploadSetup& setup);
