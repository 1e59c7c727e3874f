/*
 * Turns a game's readings into a compact chunked file, and turns such a file back into readings
 * for a replay. On the way out RecordingEncoder gathers tags and numbers, RecordingWriter takes
 * them at pass ends, ChunkPacker deflates and frames them, and the result is appended to the file.
 * On the way in parseRecording checks the header and the chunks, Unpacker inflates each chunk,
 * PayloadReader decodes it, and ReplayCursor hands the readings out one by one. Numbers are stored
 * as differences from earlier ones and a single deflate stream spans the chunks, so both sides
 * have to go through every chunk in order from the same zero starting values.
 * RecordingWriter::finish comes after the last reading, since the parser rejects whatever follows
 * the end marker.
 */
#include "recording.h"

#include "datadir.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include <zlib.h>

namespace dw {

namespace {

// The version field is read at offset 8, right behind these bytes, so their count is part of the
// file layout.
constexpr std::array<std::uint8_t, 8> kMagic{'D', 'W', 'R', 'E', 'P', 'L', 'A', 'Y'};

// Reading tags. A chunk's unpacked payload holds its tags first and their
// numbers after them: the tags of one pass mostly repeat those of the pass
// before and pack to almost nothing, which they could not do if the clock's
// changing last bits were strewn among them.
constexpr std::uint8_t kNow = 0x00;  // zigzag difference of the double's bits
// kTicksSame, kNoEvents, kSameKeys and kEnd put nothing among the numbers; the tag alone tells the
// whole reading. The tag values are stored in files, so changing one makes existing recordings
// decode wrongly.
constexpr std::uint8_t kTicksSame = 0x01;
constexpr std::uint8_t kTicks = 0x02;   // zigzag difference in ms
constexpr std::uint8_t kStart = 0x03;   // the real tick
constexpr std::uint8_t kWait = 0x04;    // zigzag difference from the last start or wait
constexpr std::uint8_t kEvents = 0x05;  // count, then kind and key of each
constexpr std::uint8_t kNoEvents = 0x06;
constexpr std::uint8_t kKeys = 0x07;  // bit mask
constexpr std::uint8_t kSameKeys = 0x08;
constexpr std::uint8_t kEnd = 0x09;

// Stands in an Events reading's value for "no events", where a batch index would otherwise be.
// ReplayCursor::events answers it with an empty list.
constexpr std::uint64_t kNoBatch = ~0ull;
// More events than this in one pass cannot come from a keyboard.
constexpr std::uint64_t kMaxEventsPerPass = 4096;
// A stored kind byte has to be below this before it is cast to Event::Kind, so the number has to
// follow that enum.
constexpr std::uint8_t kEventKinds = 3;

// Folds the sign into the lowest bit so that small steps either way become small numbers: +1 gives
// 2, and -1 (all bits set) gives 1. The difference wraps modulo 2^64, so any two values have one.
std::uint64_t zigzag(std::uint64_t delta) {
    const auto s = static_cast<std::int64_t>(delta);
    return (delta << 1) ^ static_cast<std::uint64_t>(s >> 63);
}

// Undoes zigzag: the low bit becomes a mask of all zeros or all ones. For 1 this is 0 ^ ~0, which
// is -1; for 2 it is 1 ^ 0, which is 1.
std::uint64_t unzigzag(std::uint64_t z) {
    return (z >> 1) ^ (~(z & 1) + 1);
}

// Appends the lowest byte first whatever the machine's own byte order, so 0x0102 in 2 bytes is
// written as 02 01.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Seven bits go in each byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02. Zero still takes one byte.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// The caller must have checked that `bytes` bytes exist from `at`. Each byte is widened before the
// shift, as a shift by 32 or more would not fit an int.
std::uint64_t getLe(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return v;
}

// Decodes one chunk's unpacked payload onto the recording; `base` is the
// chunk's place in the file, for the messages.
class PayloadReader {
public:
    // The running values are held by reference because they outlast a chunk: the first difference
    // in one chunk counts from the last value of the chunk before. They have to start as
    // RecordingEncoder's own do, at zero and with no key state known.
    PayloadReader(Recording& rec, std::uint64_t& now, std::uint64_t& ticks, std::uint64_t& pace,
                  std::uint64_t& keys, bool& keysKnown)
        : rec_(rec), now_(now), ticks_(ticks), pace_(pace), keys_(keys), keysKnown_(keysKnown) {}

    // Walks two positions through the payload at once: t over the tags and i_ over the numbers
    // behind them. Each tag decides how many numbers are taken, and both have to come out exactly
    // at their ends.
    void read(std::span<const std::uint8_t> p, std::size_t base) {
        p_ = p;
        base_ = base;
        i_ = 0;
        const std::uint64_t tagCount = varint();
        // Comparing with the bytes that remain, rather than adding the count to i_, keeps a huge
        // count from overflowing.
        if (tagCount > p_.size() - i_) {
            i_ = 0;
            bad("more tags than the chunk holds");
        }
        std::size_t t = i_;
        const std::size_t tagsEnd = i_ + static_cast<std::size_t>(tagCount);
        // From here i_ walks the numbers.
        i_ = tagsEnd;
        while (t < tagsEnd) {
            // Kept so that an error about the tag itself can point i_ back at it; by then i_
            // stands among the numbers.
            const std::size_t tagAt = t;
            const std::uint8_t tag = p_[t++];
            if (rec_.ended) {
                i_ = tagAt;
                bad("data after the end marker");
            }
            if (tag == kNow) {
                now_ += unzigzag(varint());
                push(Reading::Kind::Now, now_);
            } else if (tag == kTicksSame) {
                push(Reading::Kind::Ticks, ticks_);
            } else if (tag == kTicks) {
                ticks_ += unzigzag(varint());
                push(Reading::Kind::Ticks, ticks_);
            } else if (tag == kStart) {
                pace_ = varint();
                push(Reading::Kind::StartFrameClock, pace_);
            } else if (tag == kWait) {
                pace_ += unzigzag(varint());
                push(Reading::Kind::WaitFrame, pace_);
            } else if (tag == kEvents) {
                events();
            } else if (tag == kNoEvents) {
                push(Reading::Kind::Events, kNoBatch);
            } else if (tag == kKeys) {
                // Remembered because varint moves i_ past the mask, and the message should name
                // where the mask begins.
                const std::size_t maskAt = i_;
                const std::uint64_t mask = varint();
                if (mask >> kKeyCount) {
                    i_ = maskAt;
                    bad("a key state with keys the game doesn't have");
                }
                keys_ = mask;
                keysKnown_ = true;
                push(Reading::Kind::Keyboard, keys_);
            } else if (tag == kSameKeys) {
                // The encoder writes its first key state in full, so a repeat with nothing before
                // it means the payload is malformed.
                if (!keysKnown_) {
                    i_ = tagAt;
                    bad("a repeated key state before any key state");
                }
                push(Reading::Kind::Keyboard, keys_);
            } else if (tag == kEnd) {
                // The marker is stored as a reading too, so ReplayCursor can tell a recording that
                // ended from one that was cut off.
                push(Reading::Kind::End, 0);
                rec_.ended = true;
            } else {
                i_ = tagAt;
                bad("an unknown reading (tag " + std::to_string(tag) + ")");
            }
        }
        if (i_ != p_.size()) {
            bad("numbers left over after the last reading");
        }
    }

private:
    void push(Reading::Kind k, std::uint64_t v) { rec_.readings.push_back({k, v}); }

    // The exception's offset is the chunk's place in the packed file, while i_ counts unpacked
    // bytes, so the message gives both. Callers move i_ back to the offending byte first.
    [[noreturn]] void bad(const std::string& why) const {
        throw BadRecording(base_, "unpacked byte " + std::to_string(i_) + ": " + why);
    }

    std::uint8_t byte() {
        if (i_ >= p_.size()) {
            bad("a reading runs past the end of its chunk");
        }
        return p_[i_++];
    }

    // Reads what putVarint wrote. Nine bytes hold 63 bits, so a tenth may add only one more: a
    // larger part would lose bits in the shift, and a tenth byte that asks for another is refused
    // after the loop.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            const std::uint64_t part = b & 0x7fu;
            if (shift == 63 && part > 1) {
                --i_;
                bad("a number too large");
            }
            v |= part << shift;
            if ((b & 0x80u) == 0) {
                return v;
            }
        }
        bad("a number too long");
    }

    void events() {
        const std::size_t countAt = i_;
        const std::uint64_t n = varint();
        // Zero is refused because an empty batch has a tag of its own, and the upper limit keeps a
        // damaged count from reserving a huge vector.
        if (n == 0 || n > kMaxEventsPerPass) {
            i_ = countAt;
            bad("an event count of " + std::to_string(n));
        }
        std::vector<Event> batch;
        batch.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint8_t kind = byte();
            if (kind >= kEventKinds) {
                --i_;
                bad("an event of a kind the game doesn't know");
            }
            const std::uint8_t key = byte();
            if (key >= kKeyCount) {
                --i_;
                bad("an event of a key the game doesn't know");
            }
            batch.push_back(Event{static_cast<Event::Kind>(kind), static_cast<Key>(key)});
        }
        // The index is taken before the batch is appended, so the size at this moment is the place
        // the batch will get.
        push(Reading::Kind::Events, rec_.eventBatches.size());
        rec_.eventBatches.push_back(std::move(batch));
    }

    Recording& rec_;
    std::uint64_t& now_;
    std::uint64_t& ticks_;
    std::uint64_t& pace_;
    std::uint64_t& keys_;
    bool& keysKnown_;
    std::span<const std::uint8_t> p_;
    std::size_t base_ = 0;
    std::size_t i_ = 0;
};

// The packing and the unpacking side both use this value and have to agree on it.
constexpr int kWindowBits = -15;  // raw deflate: the chunks carry their own checksums

// Unpacks the chunks of one file in order.
class Unpacker {
public:
    Unpacker() {
        if (inflateInit2(&z_, kWindowBits) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Unpacker() { inflateEnd(&z_); }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Inflates one chunk with the window left by the chunks before it, so chunks must be given in
    // file order with none left out. The size is checked after each 16384-byte buffer, so a small
    // chunk that expands enormously is stopped at most one buffer past kMaxChunkPayload.
    std::vector<std::uint8_t> unpack(std::span<const std::uint8_t> in, std::size_t chunkAt) {
        std::vector<std::uint8_t> out;
        std::array<std::uint8_t, 16384> buf{};
        z_.next_in = const_cast<Bytef*>(in.data());
        z_.avail_in = static_cast<uInt>(in.size());
        for (;;) {
            z_.next_out = buf.data();
            z_.avail_out = static_cast<uInt>(buf.size());
            const int rc = inflate(&z_, Z_SYNC_FLUSH);
            out.insert(out.end(), buf.data(), z_.next_out);
            if (out.size() > kMaxChunkPayload) {
                throw BadRecording(chunkAt, "a chunk that unpacks too large");
            }
            // ChunkPacker only flushes its stream and never finishes it, so a closed stream did
            // not come from there.
            if (rc == Z_STREAM_END) {
                throw BadRecording(chunkAt, "a chunk that closes the packed stream");
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                throw BadRecording(chunkAt, std::string("a chunk that doesn't unpack (") +
                                                (z_.msg ? z_.msg : "zlib error") + ")");
            }
            // A full output buffer may mean that zlib holds more output, so spent input alone does
            // not end the loop.
            if (z_.avail_in == 0 && z_.avail_out != 0) {
                return out;
            }
            if (rc == Z_BUF_ERROR && z_.avail_out != 0) {
                return out;
            }
        }
    }

private:
    z_stream z_{};
};

}  // namespace

// Defined here so that recording.h can hold the stream by pointer without including zlib.h.
struct ChunkPacker::Stream {
    z_stream z{};
};

ChunkPacker::ChunkPacker() : z_(std::make_unique<Stream>()) {
    // If this throws, the destructor does not run, so deflateEnd is not called on a stream that
    // was never set up.
    if (deflateInit2(&z_->z, 9, Z_DEFLATED, kWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
}

ChunkPacker::~ChunkPacker() {
    deflateEnd(&z_->z);
}

// Returns a frame of four length bytes, four checksum bytes and the packed data. The sync flush
// pushes out everything given so far but keeps the compression history for the next chunk, which
// is why payloads must be packed in the order they are written.
std::vector<std::uint8_t> ChunkPacker::pack(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> packed;
    std::array<std::uint8_t, 16384> buf{};
    z_stream& z = z_->z;
    z.next_in = const_cast<Bytef*>(payload.data());
    z.avail_in = static_cast<uInt>(payload.size());
    // A buffer filled to the brim may leave output waiting inside zlib, so this goes on until a
    // call leaves room.
    do {
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        deflate(&z, Z_SYNC_FLUSH);
        packed.insert(packed.end(), buf.data(), z.next_out);
    } while (z.avail_out == 0);

    // The checksum covers the length as well as the data.
    std::vector<std::uint8_t> out;
    putLe(out, packed.size(), 4);
    // The inner hash is worked out before putLe appends anything, when `out` holds just the
    // length. parseRecording chains its check in the same order.
    putLe(out, fnv1a32(packed, fnv1a32(out)), 4);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Passing an earlier result as `h` carries on as if the pieces were one run of bytes, and an empty
// span returns `h` unchanged. The multiplication wraps by design.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h) {
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes, std::uint32_t h) {
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x01000193u;
    }
    return h;
}

// Each file adds its name, a zero byte, its size in eight bytes and then its contents. The zero
// and the size mark where each part stops, so bytes cannot shift from one file to the next and
// leave the hash the same.
std::uint64_t assetPackHash(const std::string& resDir) {
    std::uint64_t h = fnv1a64({});
    for (const std::string name : kGameFiles) {
        std::vector<std::uint8_t> item(name.begin(), name.end());
        item.push_back(0);
        std::ifstream in(std::filesystem::path(resDir) / name, std::ios::binary);
        std::vector<std::uint8_t> bytes;
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            putLe(item, bytes.size(), 8);
        } else {
            // No real size is all ones, so a missing file differs from an empty one, which stores
            // 0.
            putLe(item, ~0ull, 8);
        }
        h = fnv1a64(item, h);
        h = fnv1a64(bytes, h);
    }
    return h;
}

std::string hex64(std::uint64_t v) {
    // Sixteen digits and the closing zero.
    std::array<char, 17> buf{};
    std::snprintf(buf.data(), buf.size(), "%016llx", static_cast<unsigned long long>(v));
    return buf.data();
}

// The texts are worded to fit the divergence messages, as in "the game read the ticks where the
// recording has a frame wait".
const char* readingName(Reading::Kind k) {
    switch (k) {
    case Reading::Kind::Now: return "the wall clock";
    case Reading::Kind::Ticks: return "the ticks";
    case Reading::Kind::StartFrameClock: return "the frame clock's start";
    case Reading::Kind::WaitFrame: return "a frame wait";
    case Reading::Kind::Events: return "the event queue";
    case Reading::Kind::Keyboard: return "the held keys";
    case Reading::Kind::End: return "the end marker";
    }
    return "?";
}

BadRecording::BadRecording(std::size_t at, const std::string& why)
    : std::runtime_error("byte " + std::to_string(at) + ": " + why), offset(at) {}

// Key i becomes bit i, so keys 0 and 3 held give 9. This only works while kKeyCount is at most 64,
// and PayloadReader's shift by kKeyCount needs it below 64.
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

// Tells two kinds of trouble apart: wrong content throws, while a file that stops early after a
// whole header is returned with `ended` false and cutAt and cutWhy filled in.
Recording parseRecording(std::span<const std::uint8_t> bytes) {
    Recording rec;
    const std::size_t size = bytes.size();
    // Only the bytes present are compared, so an empty file or one holding just "DWR" is reported
    // as truncated and not as some other kind of file.
    const std::size_t magicSeen = std::min(size, kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen), kMagic.begin())) {
        throw BadRecording(0, "not a recording (no DWREPLAY mark)");
    }
    if (size < kMagic.size() + 2) {
        throw BadRecording(size, "truncated inside the header");
    }
    // The version is judged before the full header length and the checksum, so a file of another
    // version gets the version message even if the rest of its header differs.
    rec.version = static_cast<std::uint16_t>(getLe(bytes, 8, 2));
    if (rec.version != kRecordingVersion) {
        throw BadRecording(8, "format version " + std::to_string(rec.version) + ", this game reads version " +
                                  std::to_string(kRecordingVersion));
    }
    if (size < kRecordingHeaderSize) {
        throw BadRecording(size, "truncated inside the header");
    }
    rec.assetHash = getLe(bytes, 10, 8);
    // The checksum covers the 18 bytes before it: 8 of mark, 2 of version and 8 of asset hash.
    if (fnv1a32(bytes.first(18)) != static_cast<std::uint32_t>(getLe(bytes, 18, 4))) {
        throw BadRecording(18, "the header is damaged (checksum)");
    }

    // These live outside the loop because the differences run on from chunk to chunk, as does the
    // unpacker's stream.
    std::uint64_t now = 0;
    std::uint64_t ticks = 0;
    std::uint64_t pace = 0;
    std::uint64_t keys = 0;
    bool keysKnown = false;
    PayloadReader reader(rec, now, ticks, pace, keys, keysKnown);
    Unpacker unpacker;
    std::size_t at = kRecordingHeaderSize;
    while (at < size) {
        if (rec.ended) {
            throw BadRecording(at, "data after the end marker");
        }
        // Less than the length and checksum is left. The readings of the chunks before stay
        // usable.
        if (size - at < 8) {
            rec.cutAt = at;
            rec.cutWhy = "truncated inside a chunk header";
            return rec;
        }
        const auto length = static_cast<std::uint32_t>(getLe(bytes, at, 4));
        // Checked before the truncation test, so a nonsense length counts as damage and is not
        // taken for a file that was cut short.
        if (length == 0 || length > kMaxChunkPayload) {
            throw BadRecording(at, "a chunk of impossible length " + std::to_string(length));
        }
        // The test above guarantees at least 8 bytes, so the subtraction cannot wrap.
        if (size - at - 8 < length) {
            rec.cutAt = at;
            rec.cutWhy = "truncated inside a chunk of " + std::to_string(length) + " bytes";
            return rec;
        }
        const auto sum = static_cast<std::uint32_t>(getLe(bytes, at + 4, 4));
        const auto payload = bytes.subspan(at + 8, length);
        if (fnv1a32(payload, fnv1a32(bytes.subspan(at, 4))) != sum) {
            throw BadRecording(at, "a damaged chunk (checksum)");
        }
        // The unpacked bytes are a temporary that lasts until read returns. The reader's span into
        // them is set anew on each call.
        reader.read(unpacker.unpack(payload, at), at);
        at += 8 + length;
    }
    if (!rec.ended) {
        rec.cutAt = size;
        rec.cutWhy = "stops without an end marker";
    }
    return rec;
}

void RecordingEncoder::varint(std::uint64_t v) {
    putVarint(ops_, v);
}

// Works on the bits of the double, so a replay gets exactly the same value back. Readings close in
// time share their high bits and differ by a small number; the first one is taken from 0 and
// carries all its bits.
void RecordingEncoder::now(double seconds) {
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    tags_.push_back(kNow);
    varint(zigzag(bits - lastNow_));
    lastNow_ = bits;
}

// A first reading of 1000 is stored as zigzag 2000 in two bytes, and 1016 after it as 32 in one. A
// first reading of 0 already counts as the same, which fits the parser's start at 0.
void RecordingEncoder::ticks(std::uint64_t ms) {
    if (ms == lastTicks_) {
        tags_.push_back(kTicksSame);
        return;
    }
    tags_.push_back(kTicks);
    varint(zigzag(ms - lastTicks_));
    lastTicks_ = ms;
}

// Stored whole rather than as a difference, and it sets the base for the waits that follow. This
// base is separate from the one for ticks().
void RecordingEncoder::startFrameClock(std::uint64_t ms) {
    tags_.push_back(kStart);
    varint(ms);
    lastPace_ = ms;
}

void RecordingEncoder::waitFrame(std::uint64_t ms) {
    tags_.push_back(kWait);
    varint(zigzag(ms - lastPace_));
    lastPace_ = ms;
}

// The kind and the key go out as single bytes. The parser accepts at most kMaxEventsPerPass events
// in a batch, so the caller has to stay within that.
void RecordingEncoder::events(const std::vector<Event>& events) {
    if (events.empty()) {
        tags_.push_back(kNoEvents);
        return;
    }
    tags_.push_back(kEvents);
    varint(events.size());
    for (const Event& e : events) {
        ops_.push_back(static_cast<std::uint8_t>(e.kind));
        ops_.push_back(static_cast<std::uint8_t>(e.key));
    }
}

void RecordingEncoder::keyboard(const KeyState& keys) {
    const std::uint64_t mask = keyMask(keys);
    // Without keysKnown_, a first state with no key held would match the initial 0 and be written
    // as a repeat, which the parser refuses.
    if (keysKnown_ && mask == lastKeys_) {
        tags_.push_back(kSameKeys);
        return;
    }
    tags_.push_back(kKeys);
    varint(mask);
    lastKeys_ = mask;
    keysKnown_ = true;
}

void RecordingEncoder::end() {
    tags_.push_back(kEnd);
}

// Puts the tag count before the tags and the numbers after them: ticks of 1000 read twice give 02,
// 02 01, D0 0F. The last values are kept, since the next chunk's differences count from them, so
// each payload taken has to reach the file.
std::vector<std::uint8_t> RecordingEncoder::take() {
    std::vector<std::uint8_t> out;
    putVarint(out, tags_.size());
    out.insert(out.end(), tags_.begin(), tags_.end());
    out.insert(out.end(), ops_.begin(), ops_.end());
    tags_.clear();
    ops_.clear();
    return out;
}

std::vector<std::uint8_t> recordingHeader(std::uint64_t assetHash) {
    std::vector<std::uint8_t> h(kMagic.begin(), kMagic.end());
    putLe(h, kRecordingVersion, 2);
    putLe(h, assetHash, 8);
    // The hash is worked out while `h` still holds just the 18 bytes it covers.
    putLe(h, fnv1a32(h), 4);
    return h;
}

RecordingWriter::RecordingWriter(const std::string& path, std::uint64_t assetHash)
    : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) {
        throw MediaError(path + ": cannot write the recording: " + std::strerror(errno));
    }
    const std::vector<std::uint8_t> header = recordingHeader(assetHash);
    std::fwrite(header.data(), 1, header.size(), file_.get());
    // Pushed out at once, so a run that dies before its first chunk still leaves a whole header
    // behind.
    std::fflush(file_.get());
}

// Writes what is pending but adds no end marker, so a recording destroyed without finish() reads
// back as cut short. The file is still open here, as members are destroyed after this body.
RecordingWriter::~RecordingWriter() {
    flush();
}

void RecordingWriter::flush() {
    // With nothing pending, packing would still add a chunk that holds no readings.
    if (encoder_.pending() == 0) {
        return;
    }
    const std::vector<std::uint8_t> chunk = packer_.pack(encoder_.take());
    std::fwrite(chunk.data(), 1, chunk.size(), file_.get());
    std::fflush(file_.get());
}

// The first pass is written straight away. After a flush at 1000, a pass ending at 1480 waits and
// one at 1500 flushes; a tick lower than the last flush wraps to a huge difference and flushes
// too. The size limit is 262144 pending bytes.
void RecordingWriter::passEnded(std::uint64_t ms) {
    // Half a second of game time, or well before a chunk could grow too long.
    if (!flushedOnce_ || ms - lastFlush_ >= 500 || encoder_.pending() > kMaxChunkPayload / 4) {
        flush();
        lastFlush_ = ms;
        flushedOnce_ = true;
    }
}

// The marker itself makes the encoder non-empty, so this does write a chunk. Nothing may be
// encoded afterwards, because the destructor would write it behind the marker and the parser would
// reject the file.
void RecordingWriter::finish() {
    encoder_.end();
    flush();
}

ReplayCursor::ReplayCursor(Recording recording, std::string fileName)
    : rec_(std::move(recording)), file_(std::move(fileName)) {}

void ReplayCursor::diverged(const std::string& why) const {
    throw MediaError("replay diverged at pass " + std::to_string(pass()) + ": " + why, 3);
}

// Steps forward only when the kind matches. The reference points into rec_, whose readings the
// cursor does not change.
const Reading& ReplayCursor::next(Reading::Kind want) {
    // Only a cut recording gets here: in an ended one the End reading is last and is never stepped
    // past, so a game that reads on fails the kind check below.
    if (at_ >= rec_.readings.size()) {
        throw MediaError(file_ + ": " + rec_.cutWhy + " at byte " + std::to_string(rec_.cutAt) +
                             "; replayed up to pass " + std::to_string(pass()),
                         2);
    }
    const Reading& r = rec_.readings[at_];
    if (r.kind != want) {
        diverged(std::string("the game read ") + readingName(want) + " where the recording has " +
                 readingName(r.kind));
    }
    ++at_;
    return r;
}

double ReplayCursor::now() {
    return std::bit_cast<double>(next(Reading::Kind::Now).value);
}

std::uint64_t ReplayCursor::ticks() {
    return next(Reading::Kind::Ticks).value;
}

std::uint64_t ReplayCursor::startFrameClock() {
    // Setting both makes playedMs() start again from 0.
    startPace_ = lastPace_ = next(Reading::Kind::StartFrameClock).value;
    return startPace_;
}

// The pass count goes up only after the reading was accepted, so a divergence at the wait is
// reported for the pass it would have ended.
std::uint64_t ReplayCursor::waitFrame() {
    lastPace_ = next(Reading::Kind::WaitFrame).value;
    ++waits_;
    return lastPace_;
}

std::vector<Event> ReplayCursor::events() {
    const std::uint64_t batch = next(Reading::Kind::Events).value;
    if (batch == kNoBatch) {
        return {};
    }
    // Returns a copy. The index is in range because PayloadReader stores each batch along with its
    // reading.
    return rec_.eventBatches[static_cast<std::size_t>(batch)];
}

KeyState ReplayCursor::keyboard() {
    return keysFromMask(next(Reading::Kind::Keyboard).value);
}

// Looks at the next reading without consuming it: anything but the end marker means the game
// stopped too early.
void ReplayCursor::finish() {
    if (at_ >= rec_.readings.size()) {
        // This call throws the cut-file error, so the line below does not index past the end.
        next(Reading::Kind::End);
    }
    const Reading& r = rec_.readings[at_];
    if (r.kind != Reading::Kind::End) {
        // The passes count from 1, and the game has left its loop.
        throw MediaError("replay diverged at pass " + std::to_string(waits_) +
                             ": the game stopped where the recording goes on with " + readingName(r.kind),
                         3);
    }
}

}  // namespace dw
