#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "app/UploadObserver.h"
#include "cli/upload/UploadPlan.h"
#include "protocol/Response.h"

namespace cli {

// The upload as the board has taken it: each write and answer matched to the exchange of the
// plan it belongs to, the payload bytes the board has acknowledged, and how the last exchange
// ended. The dialog's thread reports into it; any thread may read a snapshot.
class UploadTally : public UploadObserver {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // One exchange that has ended (answered, or written in full when unanswered).
    struct Ended {
        std::size_t index = 0; // 0-based position in the plan
        const PlannedExchange* exchange = nullptr;
        bool answered = false;     // an answer was awaited
        bool acknowledged = false; // the answer acknowledged it
        bool missing = false;      // no complete answer came (the Timeout box was shown)
        Response answer;
        std::uint64_t written = 0; // bytes the line took for it: fewer than planned when cut off
    };
    struct Listener {
        // The first write of a phase's first exchange.
        std::function<void(const PlannedExchange&, std::size_t index)> phaseStarted;
        std::function<void(const Ended&)> exchangeEnded;
        // The image was loaded: the plan is now the upload's, before anything is sent.
        std::function<void(const UploadPlan&)> planned;
        // The image file could not be opened or read (an errno value).
        std::function<void(int error)> imageUnreadable;
    };

    struct Snapshot {
        std::uint64_t confirmed = 0; // payload bytes of the exchanges the board acknowledged
        // confirmed, plus what the line can have carried of the SRAM stream awaiting its one
        // answer: the progress's figure, never the summary's
        std::uint64_t taken = 0;
        std::uint64_t total = 0;   // payload bytes of the upload
        std::uint64_t written = 0; // every byte the line took, packets too
        std::optional<Clock::time_point> firstWrite;
        std::optional<Clock::time_point> firstPayload; // the first write of image payload
        std::optional<Clock::time_point> lastEvent;
        Clock::time_point now;
    };

    // baud: the line's rate, for the line time of the unanswered SRAM stream. plan stands until
    // an image is loaded, which replaces it with the plan of the bytes the upload sends (an
    // upload that never loads one keeps it: empty, for the command line).
    UploadTally(UploadPlan plan, std::uint32_t baud, Now now = Clock::now);

    // Dialog thread, or any thread once the run has ended.
    const UploadPlan& plan() const { return plan_; }
    // Set before the upload starts.
    void setListener(Listener listener) { listener_ = std::move(listener); }
    // The Timeout box came: the answer awaited now is missing, not negative. Dialog thread.
    void answerMissing();

    void ImageLoaded(const ImageFile& image, ImageTarget target) override;
    void ImageUnreadable(int error) override;
    void Written(std::size_t bytes) override;
    void Answered(const Response& answer, bool acknowledged) override;

    // Payload bytes confirmed (acknowledged exchanges) and taken: confirmed plus, while the
    // SRAM stream waits for its answer, what the line can have carried since the stream began
    // (bytes x 10 / baud), at most what was written of it. Any thread.
    Snapshot snapshot() const;
    // The last exchange that a complete answer refused, if any. After the run.
    std::optional<Ended> refusal() const;
    // The exchange whose answer never came (the Timeout box), if any. After the run.
    std::optional<Ended> unanswered() const;
    // How many exchanges the board acknowledged. Any thread.
    std::size_t acknowledgedCount() const;

private:
    void advanceLocked();

    UploadPlan plan_; // written only before the first write, under mutex_
    const double lineBytesPerSecond_;
    const Now now_;
    Listener listener_;

    mutable std::mutex mutex_;
    std::size_t current_ = 0; // index of the exchange being written or awaited
    std::uint64_t currentWritten_ = 0;
    std::optional<Clock::time_point> currentStart_;
    bool currentMissing_ = false;
    std::uint64_t confirmed_ = 0;
    std::uint64_t written_ = 0;
    std::optional<Clock::time_point> firstWrite_;
    std::optional<Clock::time_point> firstPayload_;
    std::optional<Clock::time_point> lastEvent_;
    std::optional<std::string> phase_;
    std::optional<Ended> refusal_;
    std::optional<Ended> unanswered_;
    std::size_t acknowledged_ = 0;
};

} // namespace cli
