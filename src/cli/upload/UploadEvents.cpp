#include "cli/upload/UploadEvents.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace cli {

namespace {

using nlohmann::json;

std::string AnswerBytes(const Response& answer) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %02x %02x", answer.bytes[0], answer.bytes[1],
                  answer.bytes[2], answer.bytes[3]);
    return text;
}

} // namespace

template <class Json> void UploadEvents::write(const Json& object) {
    // Invalid UTF-8 in a path or a box text is replaced, never thrown.
    const std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    sink_(line);
}

void UploadEvents::start(const UploadPlan& plan) {
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
    }
    json ranges = json::array();
    for (const AddressRange& range : plan.ranges) {
        ranges.push_back({{"address", range.first}, {"size", range.size}});
    }
    write(json{{"event", "start"},
               {"port", job_.port},
               {"baud", baud_},
               {"target", plan.target == ImageTarget::Sram ? "sram" : "qspi"},
               {"image", job_.image},
               {"bytes", plan.payloadBytes},
               {"exchanges", plan.exchanges.size()},
               {"ranges", ranges}});
}

void UploadEvents::phase(const PlannedExchange& exchange, std::size_t index) {
    write(json{{"event", "phase"}, {"name", exchange.phase}, {"exchange", index + 1}});
}

void UploadEvents::exchange(const UploadTally::Ended& ended, std::size_t exchanges) {
    const PlannedExchange& planned = *ended.exchange;
    json object{{"event", "exchange"},
                {"index", ended.index + 1},
                {"of", exchanges},
                {"phase", planned.phase},
                {"kind", ExchangeKindName(planned.kind)},
                {"address", planned.address},
                {"bytes", ended.written},
                // An answer came: whole or not, acknowledging or not.
                {"answered", ended.answered && !ended.missing},
                // One was awaited and none came (the Timeout box).
                {"missing", ended.missing},
                {"acknowledged", ended.acknowledged},
                {"answer", ended.answered && !ended.missing ? json(AnswerBytes(ended.answer))
                                                            : json(nullptr)}};
    write(object);
}

void UploadEvents::progress(const ProgressFigures& figures) {
    const int percent = PercentTaken(figures);
    {
        std::lock_guard lock(mutex_);
        if (percent == lastPercent_) {
            return;
        }
        lastPercent_ = percent;
    }
    json object{
        {"event", "progress"},         {"confirmed", std::min(figures.confirmed, figures.total)},
        {"total", figures.total},      {"percent", percent},
        {"bytes_per_second", nullptr}, {"seconds_left", nullptr}};
    if (figures.bytesPerSecond) {
        object["bytes_per_second"] = *figures.bytesPerSecond;
    }
    if (figures.secondsLeft) {
        object["seconds_left"] = *figures.secondsLeft;
    }
    write(object);
}

void UploadEvents::startUnplanned() {
    start(UploadPlan{job_.target, 0, {}, {}});
}

void UploadEvents::message(const std::string& caption, const std::string& text) {
    startUnplanned();
    write(json{{"event", "message"}, {"caption", caption}, {"text", text}});
}

void UploadEvents::result(int exitCode, const std::string& reason, const UploadFigures& figures,
                          const std::string& summary, bool traceLost) {
    startUnplanned();
    write(json{{"event", "result"},
               {"ok", exitCode == 0},
               {"exit_code", exitCode},
               {"reason", reason},
               {"confirmed", figures.confirmed},
               {"total", figures.total},
               {"seconds", figures.seconds},
               {"bytes_per_second", figures.bytesPerSecond},
               {"line_rate_percent", figures.lineRatePercent},
               {"summary", summary},
               {"lost_output", traceLost ? json::array({"trace"}) : json::array()}});
}

} // namespace cli
