#include "datadir.h"

#include <SDL.h>

#include <memory>
#include <system_error>

namespace dw {

bool holdsGameFiles(const std::filesystem::path& dir) {
    for (const char* name : kGameFiles) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / name, ec)) {
            return true;
        }
    }
    return false;
}

ResChoice chooseResDir(const std::filesystem::path& cwdRes,
                       const std::optional<std::filesystem::path>& binDir) {
    if (holdsGameFiles(cwdRes)) {
        // Kept exactly as given, so a game started beside its res/ reads and
        // reports the same paths as ever.
        return {cwdRes.string(), {}};
    }
    std::error_code ec;
    const std::filesystem::path shownCwd = std::filesystem::absolute(cwdRes, ec);
    std::string error = "drizzlewick: the game's files are in neither " + (ec ? cwdRes : shownCwd).string();
    if (binDir) {
        const std::filesystem::path installed = (*binDir / kInstalledRes).lexically_normal();
        if (holdsGameFiles(installed)) {
            return {installed.string(), {}};
        }
        error += " nor " + installed.string();
    } else {
        error += " nor the installation's data folder (the binary's own folder is unknown)";
    }
    return {{}, error};
}

std::optional<std::filesystem::path> executableDir() {
    const std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), SDL_free);
    if (!base) {
        return std::nullopt;
    }
    return std::filesystem::path(base.get());
}

}  // namespace dw
