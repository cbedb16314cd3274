#pragma once

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call it first thing in
// main, before anything opens a file: otherwise the next open (a serial port, a
// pseudo-terminal) takes the free number and everything printed to standard output or error
// goes to that device. On Windows it opens NUL and also puts the three in binary mode, so that
// nothing written there gets "\r" added. Returns 0, or the errno value of the open that failed.
int OpenStandardDescriptors();

} // namespace platform
