// Writes the application icon as a hicolor icon theme tree, for installing where desktops look:
//   tolvane-icon-writer DIR  ->  DIR/hicolor/<N>x<N>/apps/tolvane.png for every size of icon 155.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "icon-writer/PngEncoder.h"
#include "res/art/Logo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 64;
    }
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
    }
    return 0;
}
