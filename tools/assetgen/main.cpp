#include "assetgen.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    // "--icons DIR" writes the desktop icons instead of the asset pack.
    const bool icons = argc == 3 && std::string(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: %s OUTDIR | --icons OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[argc - 1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    if (icons) {
        return assetgen::writeIcons(dir) ? 0 : 1;
    }
    const bool ok = assetgen::writePictures(dir) && assetgen::writeEffects(dir) && assetgen::writeMusic(dir);
    return ok ? 0 : 1;
}
