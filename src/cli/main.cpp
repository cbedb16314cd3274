#include <CLI/CLI.hpp>

#include "res/Version.h"

int main(int argc, char** argv) {
    CLI::App app{"Tolvane: firmware uploader for Dovrik boards"};
    app.set_version_flag("--version", std::string("tolvane ") + res::Version().productVersion);
    CLI11_PARSE(app, argc, argv);
    return 0;
}
