#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Trace.h"

// Stands in for the dialog: records each message box and closes it with OK.
class RecordingOwner : public platform::MessageBoxOwner {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned type;
    };

    int showMessageBox(std::string_view text, std::string_view caption, unsigned type) override {
        boxes.push_back({std::string(text), std::string(caption), type});
        return platform::IDOK;
    }

    std::vector<Box> boxes;
};

// Collects the trace while alive, restoring the previous destination afterwards.
class TraceCapture {
public:
    TraceCapture()
        : previous_(platform::SetTraceSink([this](std::string_view line) { text.append(line); })) {}
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    ~TraceCapture() { platform::SetTraceSink(std::move(previous_)); }

    std::string text;

private:
    platform::TraceSink previous_;
};
