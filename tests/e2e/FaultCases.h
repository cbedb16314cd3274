#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"

namespace e2e {

// A small image of each kind an upload handles, with the target it is sent to.
struct ImageKind {
    std::string name;
    Target target = Target::Sram;
    TestImage image;
};

inline void PrintTo(const ImageKind& kind, std::ostream* os) {
    *os << kind.name;
}

// SRAM (two pieces, verify over part of the payload), QSPI with a PKA block, QSPI without one
// (two blocks, the last one short).
std::vector<ImageKind> ImageKinds();

// How many answers the device gives in a successful upload of the image: SRAM answers the load
// packet and the end of the data; QSPI answers every update packet, every data packet and each
// phase's loop exit.
int ExchangeCount(const ImageKind& kind);

// One device fault at one exchange of one image's upload.
struct FaultCase {
    ImageKind kind;
    int index = 0;     // the exchange, from 0
    std::string fault; // dovrik-sim's fault kind: nak, garbage, hangup, silent

    // The argument of dovrik-sim's --fault.
    std::string Argument() const { return std::to_string(index) + ":" + fault; }
    // Whether the host sees no answer at all, so that only the response timer ends its wait.
    bool Unanswered() const { return fault == "silent" || fault == "hangup"; }
    std::string Name() const { return kind.name + "_" + fault + "_at_" + std::to_string(index); }
};

inline void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.Name();
}

// For every image kind: a negative answer, a hang-up and garbage at every exchange, and silence
// at the first and the last exchange (each silence costs the whole response time-out).
std::vector<FaultCase> AllFaultCases();

} // namespace e2e
