/*
 * Walks the pages of an Ogg file held in memory, without decoding any audio. Both checks step from
 * page to page by adding up header, segment table and body, and test each size against the bytes
 * left before reading on. The first demands that pages fill the buffer exactly; the second looks
 * into stream-opening pages for a Vorbis rate.
 */
#include "ogg_pages.h"

#include "wav_format.h"

#include <cstdint>
#include <cstring>

namespace dw {

namespace {

constexpr std::size_t kPageHeader = 27;

// The length of the page's body; the page is known to fit.
std::size_t bodyLength(const unsigned char* page) {
    // Byte 26 counts the segments and the table after the header gives each one's length, so
    // segments of 255, 255 and 10 make a body of 520. The table itself must already be known to
    // fit.
    std::size_t body = 0;
    for (std::size_t i = 0; i < page[26]; ++i) {
        body += page[kPageHeader + i];
    }
    return body;
}

}  // namespace

std::string oggIncompleteReason(const unsigned char* bytes, std::size_t count) {
    constexpr std::size_t headerSize = kPageHeader;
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
        const std::size_t body = bodyLength(bytes + at);
        // The check above keeps this subtraction from wrapping below zero.
        if (left - headerSize - segments < body) {
            return "page cut short at byte " + std::to_string(at);
        }
        lastFlags = bytes[at + 5];
        anyPage = true;
        at += headerSize + segments + body;
    }
    // Reached only for empty input, since any other either adds a page or returns inside the loop.
    if (!anyPage) {
        return "no Ogg page at byte 0";
    }
    if ((lastFlags & endOfStream) == 0) {
        return "stream cut short: its last page is missing";
    }
    return {};
}

std::string vorbisFormatRefusal(const unsigned char* bytes, std::size_t count) {
    constexpr unsigned char beginsStream = 0x02;
    // The identification header: packet type 1, "vorbis", a version of four
    // bytes, the channels in one, then the rate in four.
    constexpr std::size_t rateAt = 12;
    bool anyVorbis = false;
    std::size_t at = 0;
    // `at` moves only past pages that fit, so count - at can't wrap.
    while (count - at >= kPageHeader && std::memcmp(bytes + at, "OggS", 4) == 0) {
        const unsigned char* page = bytes + at;
        const std::size_t start = kPageHeader + page[26];
        if (count - at < start || count - at - start < bodyLength(page)) {
            break;
        }
        const std::size_t body = bodyLength(page);
        // A stream's first page holds its identification header alone.
        if ((page[5] & beginsStream) != 0 && body >= rateAt + 4 &&
            std::memcmp(page + start, "\x01vorbis", 7) == 0) {
            anyVorbis = true;
            const unsigned char* rate = page + start + rateAt;
            // The rate is stored low byte first: 44 AC 00 00 in hex is 68 + 172 * 256 = 44100.
            const std::uint32_t hz = std::uint32_t{rate[0]} | (std::uint32_t{rate[1]} << 8) |
                                     (std::uint32_t{rate[2]} << 16) | (std::uint32_t{rate[3]} << 24);
            if (std::string why = sampleRateRefusal(hz); !why.empty()) {
                return why;
            }
        }
        at += start + body;
    }
    return anyVorbis ? std::string() : "not an Ogg Vorbis stream";
}

}  // namespace dw
