/*
 * Keeps the installed picture source in one atomic pointer, so any thread may swap or read it.
 */
#include "platform/ui/Pictures.h"

#include <atomic>

namespace platform::ui {

namespace {
std::atomic<const PictureSource*> g_source{nullptr};
} // namespace

void InstallPictureSource(const PictureSource* source) {
    g_source.store(source);
}

const PictureSource* InstalledPictureSource() {
    return g_source.load();
}

} // namespace platform::ui
