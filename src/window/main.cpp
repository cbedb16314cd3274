// tolvane-window: the uploader's dialog in a real window.

#include "WindowApp.h"
#include "diagnosis/StopSignals.h"
#include "platform/UserMessage.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/wx/RunWindowApp.h"
#include "res/art/pictures/ArtPictures.h"

int main(int argc, char** argv) {
    WindowApp theApp;
    // Before wx starts its threads, so that only the watcher takes SIGINT, SIGTERM and SIGHUP:
    // a stop closes the window as its close command does, and the port is released.
    cli::StopSignals signals([&theApp] { theApp.RequestStop(); });
    const res::art::ArtPictures pictures;
    platform::ui::InstallPictureSource(&pictures);
    const int status = platform::ui::wx::RunWindowApp(theApp, argc, argv);
    platform::ui::InstallPictureSource(nullptr);
    signals.finish();
    if (const int signal = signals.received(); signal != 0) {
        platform::WriteErrorLine(theApp.DescribeStop(signal));
        return cli::StopSignals::exitStatusFor(signal);
    }
    return status;
}
