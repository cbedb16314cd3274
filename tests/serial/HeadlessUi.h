#pragma once

#include "platform/ui/Backend.h"
#include "platform/ui/headless/HeadlessBackend.h"

#include <string>
#include <vector>

// The headless back end, installed for the life of a test: message boxes are recorded and
// confirmed at once, and the calling thread's queue can wait.
class HeadlessUi {
public:
    HeadlessUi() { platform::ui::InstallBackend(&m_backend); }
    ~HeadlessUi() { platform::ui::InstallBackend(nullptr); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    platform::ui::headless::HeadlessBackend& Backend() { return m_backend; }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_backend.messageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    std::vector<unsigned> BoxTypes() const {
        std::vector<unsigned> types;
        for (const auto& box : m_backend.messageBoxes()) {
            types.push_back(box.type);
        }
        return types;
    }

private:
    platform::ui::headless::HeadlessBackend m_backend;
};
