// tolvane-window: the uploader's dialog in a real window.
#include "app/CMirrowenApp.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/wx/RunWindowApp.h"
#include "res/art/ArtPictures.h"

// The picture source is uninstalled before return, while pictures still exists, so the installed
// pointer never outlives the object it points to.
int main(int argc, char** argv) {
    CMirrowenApp theApp;
    const res::art::ArtPictures pictures;
    platform::ui::InstallPictureSource(&pictures);
    const int status = platform::ui::wx::RunWindowApp(theApp, argc, argv);
    platform::ui::InstallPictureSource(nullptr);
    return status;
}
