#include "ogg_pages.h"

#include <cstring>

namespace dw {

std::string oggIncompleteReason(const unsigned char* bytes, std::size_t count) {
    constexpr std::size_t headerSize = 27;
    constexpr unsigned char endOfStream = 0x04;
    std::size_t at = 0;
    unsigned char lastFlags = 0;
    bool anyPage = false;
    while (at < count) {
        const std::size_t left = count - at;
        if (left < headerSize || std::memcmp(bytes + at, "OggS", 4) != 0) {
            return "no Ogg page at byte " + std::to_string(at);
        }
        const std::size_t segments = bytes[at + 26];
        if (left < headerSize + segments) {
            return "page cut short at byte " + std::to_string(at);
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += bytes[at + headerSize + i];
        }
        if (left - headerSize - segments < body) {
            return "page cut short at byte " + std::to_string(at);
        }
        lastFlags = bytes[at + 5];
        anyPage = true;
        at += headerSize + segments + body;
    }
    if (!anyPage) {
        return "no Ogg page at byte 0";
    }
    if ((lastFlags & endOfStream) == 0) {
        return "stream cut short: its last page is missing";
    }
    return {};
}

}  // namespace dw
