/*
 * Turns a recording's parts into bytes and back: numbers, the checksummed header, and chunks whose
 * payloads run through one raw deflate stream. Going out, ChunkPacker compresses a payload and
 * puts its length and checksum in front; coming in, readChunkFrame bounds the length,
 * checkChunkSum compares the sum and ChunkUnpacker inflates the data. Packer and unpacker both
 * keep zlib's history between calls, so chunks must be unpacked in the order they were packed,
 * with none left out.
 */
#include "format.h"

#include "platform/hash.h"

#include <algorithm>
#include <array>
#include <new>

#include <zlib.h>

namespace dw {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic{'D', 'W', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr int kWindowBits = -15;  // raw deflate: the chunks carry their own checksums

}  // namespace

const char* readingName(Reading::Kind k) {
    switch (k) {
    case Reading::Kind::Now: return "the wall clock";
    case Reading::Kind::Ticks: return "the ticks";
    case Reading::Kind::StartFrameClock: return "the frame clock's start";
    case Reading::Kind::WaitFrame: return "a frame wait";
    case Reading::Kind::Events: return "the event queue";
    case Reading::Kind::Keyboard: return "the held keys";
    case Reading::Kind::End: return "the end marker";
    case Reading::Kind::Failure: return "the game's failure";
    }
    return "?";
}

BadRecording::BadRecording(std::size_t at, const std::string& why)
    : std::runtime_error("byte " + std::to_string(at) + ": " + why), offset(at) {}

std::uint64_t keyMask(const KeyState& keys) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (keys.down[i]) {
            m |= 1ull << i;
        }
    }
    return m;
}

KeyState keysFromMask(std::uint64_t mask) {
    KeyState k;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        k.down[i] = ((mask >> i) & 1u) != 0;
    }
    return k;
}

// Folds the sign into the lowest bit, so small steps either way make short varints: 1 becomes 2,
// -1 becomes 1, -2 becomes 3. The shift by 63 gives all ones for a negative delta, zero otherwise.
std::uint64_t zigzag(std::uint64_t delta) {
    const auto s = static_cast<std::int64_t>(delta);
    return (delta << 1) ^ static_cast<std::uint64_t>(s >> 63);
}

// The second operand is all ones for an odd z: 3 gives 1 ^ all ones, which is -2 as a wrapped
// unsigned value.
std::uint64_t unzigzag(std::uint64_t z) {
    return (z >> 1) ^ (~(z & 1) + 1);
}

void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xac 0x02. Zero
// still takes one byte.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t getLe(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return v;
}

std::vector<std::uint8_t> recordingHeader(std::uint64_t assetHash) {
    std::vector<std::uint8_t> h(kMagic.begin(), kMagic.end());
    putLe(h, kRecordingVersion, 2);
    putLe(h, assetHash, 8);
    // The sum is taken before putLe appends to h, so it covers the first 18 bytes; its own four
    // make up kRecordingHeaderSize.
    putLe(h, fnv1a32(h), 4);
    return h;
}

RecordingHeader readRecordingHeader(std::span<const std::uint8_t> bytes) {
    RecordingHeader header;
    const std::size_t size = bytes.size();
    // Compares as much of the mark as the file holds: a file of the three bytes DWR, or an empty
    // one, counts as truncated.
    const std::size_t magicSeen = std::min(size, kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen), kMagic.begin())) {
        throw BadRecording(0, "not a recording (no DWREPLAY mark)");
    }
    if (size < kMagic.size() + 2) {
        throw BadRecording(size, "truncated inside the header");
    }
    header.version = static_cast<std::uint16_t>(getLe(bytes, 8, 2));
    // Tested before the full length and the checksum, so another version is named as such even if
    // its header is laid out differently.
    if (header.version != kRecordingVersion) {
        throw BadRecording(8, "format version " + std::to_string(header.version) +
                                  ", this game reads version " + std::to_string(kRecordingVersion));
    }
    if (size < kRecordingHeaderSize) {
        throw BadRecording(size, "truncated inside the header");
    }
    header.assetHash = getLe(bytes, 10, 8);
    if (fnv1a32(bytes.first(18)) != static_cast<std::uint32_t>(getLe(bytes, 18, 4))) {
        throw BadRecording(18, "the header is damaged (checksum)");
    }
    return header;
}

ChunkFrame readChunkFrame(std::span<const std::uint8_t> frameBytes, std::size_t chunkAt) {
    const ChunkFrame frame{static_cast<std::uint32_t>(getLe(frameBytes, 0, 4)),
                           static_cast<std::uint32_t>(getLe(frameBytes, 4, 4))};
    // The reader allocates frame.length bytes before it can compare the checksum, so this bound
    // keeps a damaged length from claiming gigabytes.
    if (frame.length == 0 || frame.length > kMaxChunkPayload) {
        throw BadRecording(chunkAt, "a chunk of impossible length " + std::to_string(frame.length));
    }
    return frame;
}

void checkChunkSum(const ChunkFrame& frame, std::span<const std::uint8_t> packed, std::size_t chunkAt) {
    // The checksum covers the length as well as the data.
    std::vector<std::uint8_t> length;
    putLe(length, frame.length, 4);
    if (fnv1a32(packed, fnv1a32(length)) != frame.sum) {
        throw BadRecording(chunkAt, "a damaged chunk (checksum)");
    }
}

struct ChunkPacker::Stream {
    // zlib's state points back to its z_stream, which must therefore stay at one address; holding
    // it through z_ sees to that.
    z_stream z{};
};

ChunkPacker::ChunkPacker() : z_(std::make_unique<Stream>()) {
    if (deflateInit2(&z_->z, 9, Z_DEFLATED, kWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
}

ChunkPacker::~ChunkPacker() {
    deflateEnd(&z_->z);
}

namespace {

std::vector<std::uint8_t> packWith(z_stream& z, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> packed;
    std::array<std::uint8_t, 16384> buf{};
    z.next_in = const_cast<Bytef*>(payload.data());
    z.avail_in = static_cast<uInt>(payload.size());
    do {
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        // A sync flush puts out everything pending up to a byte boundary but keeps the history:
        // this chunk unpacks without the next one, and the next can still refer back to it.
        deflate(&z, Z_SYNC_FLUSH);
        // next_out now stands after the bytes written. A full buffer may mean that more is
        // waiting, hence another round.
        packed.insert(packed.end(), buf.data(), z.next_out);
    } while (z.avail_out == 0);

    // The checksum covers the length as well as the data.
    std::vector<std::uint8_t> out;
    putLe(out, packed.size(), 4);
    putLe(out, fnv1a32(packed, fnv1a32(out)), 4);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

}  // namespace

std::vector<std::uint8_t> ChunkPacker::pack(std::span<const std::uint8_t> payload) {
    return packWith(z_->z, payload);
}

std::vector<std::uint8_t> ChunkPacker::packAside(std::span<const std::uint8_t> payload) const {
    // The copy has the same history, so it packs as the real stream would. It owns memory of its
    // own, which both ways out must release.
    z_stream copy{};
    if (deflateCopy(&copy, &z_->z) != Z_OK) {
        throw std::bad_alloc();
    }
    std::vector<std::uint8_t> out;
    try {
        out = packWith(copy, payload);
    } catch (...) {
        deflateEnd(&copy);
        throw;
    }
    deflateEnd(&copy);
    return out;
}

struct ChunkUnpacker::Stream {
    z_stream z{};
};

ChunkUnpacker::ChunkUnpacker() : z_(std::make_unique<Stream>()) {
    if (inflateInit2(&z_->z, kWindowBits) != Z_OK) {
        throw std::bad_alloc();
    }
}

ChunkUnpacker::~ChunkUnpacker() {
    inflateEnd(&z_->z);
}

std::vector<std::uint8_t> ChunkUnpacker::unpack(std::span<const std::uint8_t> packed, std::size_t chunkAt) {
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 16384> buf{};
    z_stream& z = z_->z;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    for (;;) {
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        out.insert(out.end(), buf.data(), z.next_out);
        // Tested after each buffer of 16 KB, so a small chunk that expands hugely is given up soon
        // after the limit.
        if (out.size() > kMaxChunkPayload) {
            throw BadRecording(chunkAt, "a chunk that unpacks too large");
        }
        // The packer never finishes its stream, and nothing after such an end could be unpacked.
        if (rc == Z_STREAM_END) {
            throw BadRecording(chunkAt, "a chunk that closes the packed stream");
        }
        // Z_BUF_ERROR only says that no progress was possible, as when the round before used up
        // the input and exactly filled the buffer.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            throw BadRecording(
                chunkAt, std::string("a chunk that doesn't unpack (") + (z.msg ? z.msg : "zlib error") + ")");
        }
        if (z.avail_in == 0 && z.avail_out != 0) {
            return out;
        }
        if (rc == Z_BUF_ERROR && z.avail_out != 0) {
            return out;
        }
    }
}

}  // namespace dw
