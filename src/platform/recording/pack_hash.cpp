#include "pack_hash.h"

#include "format.h"
#include "pack_file.h"
#include "platform/datadir.h"
#include "platform/errors.h"
#include "platform/hash.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace dw {

namespace {

// The file's bytes, or none when it cannot be opened. Refused as play
// refuses it (a FIFO, a device, a file over the bound), by name, so that
// nothing is read without bound before play would refuse it.
std::optional<std::vector<std::uint8_t>> readAll(const std::string& path) {
    const FilePtr file = openPackFile(path);
    if (!file) {
        return std::nullopt;
    }
    if (const std::string why = packFileRefusal(file.get()); !why.empty()) {
        throw MediaError(path + ": " + why);
    }
    // C's files rather than streams, which would bring their locale
    // machinery into the browser's download.
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 14> block{};
    for (std::size_t n = 0; (n = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        if (bytes.size() > kMaxPackFileBytes) {
            throw MediaError(path + ": file too large (over " + std::to_string(kMaxPackFileBytes >> 20) +
                             " MB)");
        }
    }
    return bytes;
}

}  // namespace

std::uint64_t assetPackHash(const std::string& resDir) {
    std::uint64_t h = fnv1a64({});
    for (const std::string name : kGameFiles) {
        std::vector<std::uint8_t> item(name.begin(), name.end());
        item.push_back(0);
        std::vector<std::uint8_t> bytes;
        if (std::optional<std::vector<std::uint8_t>> read = readAll(packFilePath(resDir, name))) {
            bytes = std::move(*read);
            putLe(item, bytes.size(), 8);
        } else {
            putLe(item, ~0ull, 8);
        }
        h = fnv1a64(item, h);
        h = fnv1a64(bytes, h);
    }
    return h;
}

}  // namespace dw
