// Files that are the player's, such as the settings: written whole or not at
// all, through the links that lead to them, in their own mode, and where a
// rename would change what the file is, in place. Paths are UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

namespace dw {

// The file a link (dotfiles kept elsewhere) leads to, or where that file is
// to be made; `path` itself when it is no link.
std::filesystem::path followLinks(const std::filesystem::path& path);

// Removes "NAME.PID.tmp" beside `file` where no process PID runs: what a copy
// of the game killed while it wrote left behind.
void removeStaleTemporaries(const std::filesystem::path& file);

// The file is there and no one was meant to write it: no write permission in
// its mode (which holds for root too), or someone else's this user may not
// write.
bool readOnlyFile(const std::string& path);

// Makes `path` (links already followed) hold `text`. A temporary file of this
// process's own beside it, in the file's mode, synced to the disk and renamed
// over it, so a kill at any moment leaves the old text or the new one and
// two copies writing at once each write their own. Where a rename would
// change what the file is (another name hard-linked to it, another user's
// file, a folder that may not be written though the file may), the file is
// written where it stands instead. Returns what failed with the system's
// reason ("cannot write FILE (reason)"), empty when it worked.
std::string writeWhole(const std::string& path, const std::string& text);

}  // namespace dw
