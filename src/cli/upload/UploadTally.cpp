/*
 * Matches written bytes and answers to the plan's exchanges through one cursor, current_. Written
 * adds bytes to the current exchange and Answered closes it, while an exchange that expects no
 * answer closes once its wire bytes are out. Both change state under mutex_ but call the listener
 * after releasing it, so a callback can take a snapshot without deadlock. The image has to be
 * loaded before the first write, since the cursor indexes the plan.
 */
#include "cli/upload/UploadTally.h"

#include <algorithm>
#include <utility>

namespace cli {

UploadTally::UploadTally(UploadPlan plan, std::uint32_t baud, Now now)
    : plan_(std::move(plan)), lineBytesPerSecond_(static_cast<double>(baud) / 10.0),
      now_(std::move(now)) {}

void UploadTally::answerMissing() {
    std::lock_guard lock(mutex_);
    // Does not advance the cursor: the next Answered call reads this mark and files a negative
    // result under unanswered_ instead of refusal_.
    currentMissing_ = true;
    // Recorded now: a block the line did not take ends with the box and no answer at all.
    if (current_ < plan_.exchanges.size()) {
        unanswered_ =
            Ended{current_, &plan_.exchanges[current_], true, false, true, {}, currentWritten_};
    }
}

void UploadTally::ImageLoaded(const ImageFile& image, ImageTarget target) {
    UploadPlan plan = PlanUpload(image, target);
    {
        std::lock_guard lock(mutex_);
        // Replacing the plan invalidates exchange pointers held in any earlier Ended, so this must
        // precede the first exchange.
        plan_ = std::move(plan);
    }
    if (listener_.planned) {
        listener_.planned(plan_);
    }
}

void UploadTally::ImageUnreadable(int error) {
    if (listener_.imageUnreadable) {
        listener_.imageUnreadable(error);
    }
}

void UploadTally::Written(std::size_t bytes) {
    const auto now = now_();
    std::optional<std::size_t> phaseAt;
    std::optional<Ended> ended;
    {
        std::lock_guard lock(mutex_);
        if (!firstWrite_) {
            firstWrite_ = now;
        }
        lastEvent_ = now;
        written_ += bytes;
        if (current_ >= plan_.exchanges.size()) {
            return; // more than the plan knows: counted, not attributed
        }
        const PlannedExchange& exchange = plan_.exchanges[current_];
        // Empty only until an exchange's first write, so later pieces of a stream keep the
        // original start time and cannot announce a phase again.
        if (!currentStart_) {
            currentStart_ = now;
            if (phase_ != exchange.phase) {
                phase_ = exchange.phase;
                phaseAt = current_;
            }
        }
        // The whole write goes to the current exchange; a call spanning two exchanges would not be
        // split.
        currentWritten_ += bytes;
        if (!firstPayload_ && exchange.payloadBytes > 0) {
            firstPayload_ = now;
        }
        // No Answered call will move the cursor past such an exchange, so its last byte has to.
        if (!exchange.answered && currentWritten_ >= exchange.wireBytes) {
            ended = Ended{current_, &exchange, false, false, false, {}, currentWritten_};
            advanceLocked();
        }
    }
    if (phaseAt && listener_.phaseStarted) {
        listener_.phaseStarted(plan_.exchanges[*phaseAt], *phaseAt);
    }
    if (ended && listener_.exchangeEnded) {
        listener_.exchangeEnded(*ended);
    }
}

void UploadTally::Answered(const Response& answer, bool acknowledged) {
    const auto now = now_();
    Ended ended;
    {
        std::lock_guard lock(mutex_);
        lastEvent_ = now;
        if (current_ >= plan_.exchanges.size()) {
            return;
        }
        const PlannedExchange& exchange = plan_.exchanges[current_];
        ended =
            Ended{current_, &exchange,      true, acknowledged, currentMissing_ && !acknowledged,
                  answer,   currentWritten_};
        if (acknowledged) {
            // Adds the planned payload, not the bytes written; packets add 0.
            confirmed_ += exchange.payloadBytes;
            ++acknowledged_;
        } else if (ended.missing) {
            unanswered_ = ended;
        } else {
            refusal_ = ended;
        }
        advanceLocked();
    }
    if (listener_.exchangeEnded) {
        listener_.exchangeEnded(ended);
    }
}

// The caller must hold mutex_, which is not recursive. The per-exchange fields are cleared
// together: an old start time would hide the next phase, and an old missing mark would mislabel
// the next refusal.
void UploadTally::advanceLocked() {
    ++current_;
    currentWritten_ = 0;
    currentStart_.reset();
    currentMissing_ = false;
}

UploadTally::Snapshot UploadTally::snapshot() const {
    Snapshot shot;
    shot.now = now_();
    std::lock_guard lock(mutex_);
    shot.confirmed = confirmed_;
    shot.taken = confirmed_;
    shot.total = plan_.payloadBytes;
    shot.written = written_;
    shot.firstWrite = firstWrite_;
    shot.firstPayload = firstPayload_;
    shot.lastEvent = lastEvent_;
    if (current_ < plan_.exchanges.size() && currentStart_ &&
        plan_.exchanges[current_].kind == ExchangeKind::Stream) {
        // No answer comes until the stream's end: count what the line can have carried.
        const std::chrono::duration<double> since = shot.now - *currentStart_;
        // The clock was read before the lock, so the stream may have started after shot.now; the
        // clamp keeps a negative time out of the unsigned cast. At 115200 baud, 2 s allow 23,040
        // bytes, but with 16,384 written only those are added.
        const auto carried =
            static_cast<std::uint64_t>(std::max(0.0, since.count()) * lineBytesPerSecond_);
        shot.taken += std::min(carried, currentWritten_);
    }
    return shot;
}

// The copy's exchange pointer still refers into this tally's plan, so it must not outlive the
// tally.
std::optional<UploadTally::Ended> UploadTally::refusal() const {
    std::lock_guard lock(mutex_);
    return refusal_;
}

std::optional<UploadTally::Ended> UploadTally::unanswered() const {
    std::lock_guard lock(mutex_);
    return unanswered_;
}

std::size_t UploadTally::acknowledgedCount() const {
    std::lock_guard lock(mutex_);
    return acknowledged_;
}

} // namespace cli
