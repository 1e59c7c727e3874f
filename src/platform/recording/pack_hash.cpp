#include "pack_hash.h"

#include "format.h"
#include "platform/datadir.h"
#include "platform/hash.h"
#include "platform/utf8_path.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dw {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's bytes, or none when it cannot be opened. C's files rather than
// streams, which would bring their locale machinery into the browser's download.
std::optional<std::vector<std::uint8_t>> readAll(const std::filesystem::path& path) {
#ifdef _WIN32
    // The wide name, so folders beyond ASCII open whatever the code page.
    const std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
#else
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 14> block{};
    for (std::size_t n = 0; (n = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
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
        if (std::optional<std::vector<std::uint8_t>> read = readAll(pathFromUtf8(resDir) / name)) {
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
