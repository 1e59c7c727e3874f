#include "assetgen.h"
#include "pack_files.h"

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
    // Cleared first, so a listed file found afterwards was written by this run.
    for (const char* name : dw::kGameFiles) {
        std::filesystem::remove(std::filesystem::path(dir) / name, ec);
    }
    if (!assetgen::writePictures(dir) || !assetgen::writeEffects(dir) || !assetgen::writeMusic(dir)) {
        return 1;
    }
    // The build and the install rules expect every listed file.
    bool all = true;
    for (const char* name : dw::kGameFiles) {
        if (!std::filesystem::is_regular_file(std::filesystem::path(dir) / name, ec)) {
            std::fprintf(stderr, "%s: listed in cmake/pack_files.cmake but not written\n", name);
            all = false;
        }
    }
    return all ? 0 : 1;
}
