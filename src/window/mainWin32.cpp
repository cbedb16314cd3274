// tolvane-window.exe: the uploader's dialog as a native Windows program.
#include "app/CMirrowenApp.h"
#include "platform/StandardDescriptors.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/win32/RunWindowApp.h"
#include "res/art/pictures/ArtPictures.h"

int main() {
    // The trace goes to standard output when one is given (redirected), byte for byte.
    if (platform::OpenStandardDescriptors() != 0) {
        return 1;
    }
    CMirrowenApp theApp;
    const res::art::ArtPictures pictures;
    platform::ui::InstallPictureSource(&pictures);
    const int status = platform::ui::win32::RunWindowApp(theApp);
    platform::ui::InstallPictureSource(nullptr);
    return status;
}
