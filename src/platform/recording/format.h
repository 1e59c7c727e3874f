// The recording's file layout, shared by the writer and the reader: the
// header, the chunks with their checksums, the deflate stream running
// through them, the numbers and the tags of the readings. docs/replay.md
// describes the bytes.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace dw {

inline constexpr std::uint16_t kRecordingVersion = 1;
inline constexpr std::size_t kRecordingHeaderSize = 22;
inline constexpr std::size_t kChunkHeaderSize = 8;
// A chunk longer than this, packed or unpacked, cannot come from the writer.
inline constexpr std::uint32_t kMaxChunkPayload = 1u << 20;
// The most events one pass records, and the most the reader takes: SDL's
// queue holds no more, and the writer keeps no more.
inline constexpr std::size_t kMaxEventsPerPass = 65535;
inline constexpr std::uint8_t kEventKinds = 3;

// Reading tags. A chunk's unpacked payload holds its tags first and their
// numbers after them: the tags of one pass mostly repeat those of the pass
// before and pack to almost nothing, which they could not do if the clock's
// changing last bits were strewn among them.
namespace tag {
inline constexpr std::uint8_t kNow = 0x00;  // zigzag difference of the double's bits
inline constexpr std::uint8_t kTicksSame = 0x01;
inline constexpr std::uint8_t kTicks = 0x02;   // zigzag difference in ms
inline constexpr std::uint8_t kStart = 0x03;   // the real tick
inline constexpr std::uint8_t kWait = 0x04;    // zigzag difference from the last start or wait
inline constexpr std::uint8_t kEvents = 0x05;  // count, then kind and key of each
inline constexpr std::uint8_t kNoEvents = 0x06;
inline constexpr std::uint8_t kKeys = 0x07;  // bit mask
inline constexpr std::uint8_t kSameKeys = 0x08;
inline constexpr std::uint8_t kEnd = 0x09;
// status, then the length and bytes of the standard error line and of the
// standard output line
inline constexpr std::uint8_t kFailure = 0x0a;
// A recording of today's rain: the first reading, the day (days since
// 1970-01-01) and the key. Such a recording holds no clock readings; its
// passes end with kPassEnds instead of kWait.
inline constexpr std::uint8_t kRain = 0x0b;
inline constexpr std::uint8_t kPassEnds = 0x0c;
// The end of a recording cut where a run was kept, the game still going:
// its replay ends there as a whole one does.
inline constexpr std::uint8_t kKept = 0x0d;
}  // namespace tag

// One reading. `value` holds the bits of a wall-clock reading, a tick
// reading, the tick at which the frame clock started or a wait ended, the
// bit mask of the held keys, or for events the index of their batch.
struct Reading {
    enum class Kind : std::uint8_t { Now, Ticks, StartFrameClock, WaitFrame, Events, Keyboard, End, Failure };
    Kind kind;
    std::uint64_t value;
};

// A game that failed in play while it was recorded: the lines it ended with
// and its status. The failure came from outside the readings (a track
// changed on the disk), so its replay gives it back where the game read on.
struct GameFailure {
    int status = 0;
    std::string stderrLine;
    std::string stdoutLine;
};

const char* readingName(Reading::Kind k);

// A file that doesn't fit: `offset` is the byte where it went wrong.
class BadRecording : public std::runtime_error {
public:
    BadRecording(std::size_t at, const std::string& why);
    std::size_t offset;
};

std::uint64_t keyMask(const KeyState& keys);
KeyState keysFromMask(std::uint64_t mask);

std::uint64_t zigzag(std::uint64_t delta);
std::uint64_t unzigzag(std::uint64_t z);
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes);
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v);
std::uint64_t getLe(std::span<const std::uint8_t> in, std::size_t at, int bytes);

std::vector<std::uint8_t> recordingHeader(std::uint64_t assetHash);

struct RecordingHeader {
    std::uint16_t version = kRecordingVersion;
    std::uint64_t assetHash = 0;
};

// Checks the start of a file, as much of the header as it holds. Throws
// BadRecording for anything that is not a whole, sound header of this
// version.
RecordingHeader readRecordingHeader(std::span<const std::uint8_t> bytes);

// The eight bytes before a chunk's packed data.
struct ChunkFrame {
    std::uint32_t length;
    std::uint32_t sum;
};

// Throws BadRecording (at `chunkAt`) for a length no writer makes.
ChunkFrame readChunkFrame(std::span<const std::uint8_t> frameBytes, std::size_t chunkAt);
// Throws BadRecording (at `chunkAt`) when the packed data doesn't match its sum.
void checkChunkSum(const ChunkFrame& frame, std::span<const std::uint8_t> packed, std::size_t chunkAt);

// Packs payloads into chunks: one deflate stream runs through the whole file
// and is flushed at each chunk's end, so a chunk unpacks with all before it
// and a file cut between chunks still reads.
class ChunkPacker {
public:
    ChunkPacker();
    ~ChunkPacker();
    ChunkPacker(const ChunkPacker&) = delete;
    ChunkPacker& operator=(const ChunkPacker&) = delete;
    // The packed payload framed with its length and checksum.
    std::vector<std::uint8_t> pack(std::span<const std::uint8_t> payload);
    // The chunk pack() would give, leaving the stream as it is, so the file
    // can go on after it.
    std::vector<std::uint8_t> packAside(std::span<const std::uint8_t> payload) const;

private:
    struct Stream;
    std::unique_ptr<Stream> z_;
};

// Unpacks the chunks of one file in order.
class ChunkUnpacker {
public:
    ChunkUnpacker();
    ~ChunkUnpacker();
    ChunkUnpacker(const ChunkUnpacker&) = delete;
    ChunkUnpacker& operator=(const ChunkUnpacker&) = delete;
    // Throws BadRecording (at `chunkAt`) for data that doesn't unpack, that
    // closes the stream, or that unpacks to more than kMaxChunkPayload.
    std::vector<std::uint8_t> unpack(std::span<const std::uint8_t> packed, std::size_t chunkAt);

private:
    struct Stream;
    std::unique_ptr<Stream> z_;
};

}  // namespace dw
