#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "transfer/ImageFile.h"
#include "transfer/UploadLink.h"

// Stands in for the dialog and the device: records what the procedure asks of its link as one
// line per event, and answers from a script. Without a scripted answer an exchange is
// acknowledged.
class ScriptedLink final : public UploadLink {
public:
    // An answer to give; result 0 stands for a negative or missing one.
    struct Answer {
        int result = 1;
        Response bytes{{1, 0, 0, 0}};
    };

    void ImageLoaded(const ImageFile& image, ImageTarget) override {
        events.push_back("image " + std::to_string(image.dwn_length));
        loadedPayload.assign(image.payload.begin(), image.payload.end());
        if (onImageLoaded) {
            onImageLoaded();
        }
    }
    void ImageUnreadable(int error) override {
        events.push_back("unreadable " + std::to_string(error));
    }
    bool LinkUsable() const override {
        return usableWrites < 0 || static_cast<int>(writes.size()) < usableWrites;
    }
    void DiscardStaleAnswers() override { events.push_back("discard"); }
    bool WriteToDevice(std::span<const std::uint8_t> bytes) override {
        writes.emplace_back(bytes.begin(), bytes.end());
        const bool taken = static_cast<int>(writes.size()) != failingWrite;
        events.push_back("write " + std::to_string(bytes.size()) + (taken ? "" : " refused"));
        refusedWrite = refusedWrite || !taken;
        return taken;
    }
    void ExpectResponse(bool expect) override {
        events.push_back(expect ? "expect" : "expect off");
    }
    int AwaitResponse(Response& answer) override {
        events.push_back("await");
        if (refusedWrite) {
            answer = Response{};
            return 0;
        }
        const Answer next = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        answer = next.bytes;
        return next.result;
    }
    void Settle(std::chrono::milliseconds delay) override {
        events.push_back("settle " + std::to_string(delay.count()));
    }
    float Progress() const override { return progress; }
    void SetProgress(float value) override {
        progress = value;
        progressValues.push_back(value);
    }
    void PumpMessages() override { ++pumps; }
    void FinalPacketWritten() override { events.push_back("final"); }

    // Script: answers in order; the 1-based write that the line refuses; writes allowed before
    // the link goes away (-1: never).
    std::deque<Answer> answers;
    int failingWrite = 0;
    int usableWrites = -1;
    // Runs when the image has been loaded, before anything is written.
    std::function<void()> onImageLoaded;

    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> writes;
    std::vector<std::uint8_t> loadedPayload; // the payload the link was told of
    std::vector<float> progressValues;
    float progress = 0.0f;
    int pumps = 0;
    bool refusedWrite = false;
};
