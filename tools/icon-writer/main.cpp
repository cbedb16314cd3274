// Writes the application icon as a hicolor icon theme tree, for installing where desktops look,
// and as the .ico file a Windows build compiles into the program:
//   tolvane-icon-writer DIR  ->  DIR/hicolor/<N>x<N>/apps/tolvane.png for every size of icon 155,
//                                DIR/tolvane.ico with the same pictures.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "icon-writer/IcoFile.h"
#include "icon-writer/PngEncoder.h"
#include "res/art/Logo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 64;
    }
    std::vector<icons::IcoImage> pictures;
    for (const int size : res::art::kAppIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / "hicolor" / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
        const std::string path = (dir / "tolvane.png").string();
        const int result =
            icons::WritePngFile(path, res::art::DrawAppIcon(size), icons::PngColour::Rgba);
        if (result != 0) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(result));
            return 1;
        }
        pictures.push_back(
            {size, icons::EncodePng(res::art::DrawAppIcon(size), icons::PngColour::Rgba)});
    }
    const std::string ico = (std::filesystem::path(argv[1]) / "tolvane.ico").string();
    if (const int result = icons::WriteIcoFile(ico, pictures); result != 0) {
        std::fprintf(stderr, "%s: %s\n", ico.c_str(), std::strerror(result));
        return 1;
    }
    return 0;
}
