#include "pack_hash.h"

#include "format.h"
#include "platform/datadir.h"
#include "platform/hash.h"
#include "platform/utf8_path.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace dw {

std::uint64_t assetPackHash(const std::string& resDir) {
    std::uint64_t h = fnv1a64({});
    for (const std::string name : kGameFiles) {
        std::vector<std::uint8_t> item(name.begin(), name.end());
        item.push_back(0);
        std::ifstream in(pathFromUtf8(resDir) / name, std::ios::binary);
        std::vector<std::uint8_t> bytes;
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
