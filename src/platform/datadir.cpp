/*
 * Settles which folder the game's assets are read from and where the running binary lies. The
 * choice goes through the candidates in a fixed order, testing each with the same file check, and
 * gives back either a usable prefix or an error naming the places tried.
 */
#include "datadir.h"

#include "utf8_path.h"

#include <SDL.h>

#include <memory>
#include <system_error>

namespace dw {

// The error code overload is used so that a missing or unreadable path counts as not found instead
// of throwing.
bool holdsGameFiles(const std::filesystem::path& dir) {
    for (const char* name : kGameFiles) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / name, ec)) {
            return true;
        }
    }
    return false;
}

namespace {

// Messages give the absolute path, falling back to the path as given when that can't be worked
// out.
std::string shown(const std::filesystem::path& dir) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(dir, ec);
    return utf8Of(ec ? dir : whole);
}

}  // namespace

ResChoice chooseResDir(const std::optional<std::filesystem::path>& chosen,
                       const std::filesystem::path& cwdRes,
                       const std::optional<std::filesystem::path>& binDir) {
    // A folder named by the player is final: if it fails, no other place is tried.
    if (chosen) {
        if (holdsGameFiles(*chosen)) {
            return {utf8Of(*chosen), {}};
        }
        return {{}, "drizzlewick: the game's files are not in " + shown(*chosen) + " (given with --data)"};
    }
    std::optional<std::filesystem::path> installed;
    if (binDir) {
        installed = (*binDir / kInstalledRes).lexically_normal();
        if (holdsGameFiles(*installed)) {
            return {utf8Of(*installed), {}};
        }
    }
    if (holdsGameFiles(cwdRes)) {
        // Kept exactly as given, so a game started beside its res/ reads and
        // reports the same paths as ever.
        return {utf8Of(cwdRes), {}};
    }
    std::string error = "drizzlewick: the game's files are in neither " + shown(cwdRes);
    if (installed) {
        error += " nor " + utf8Of(*installed);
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
    return pathFromUtf8(base.get());
}

}  // namespace dw
