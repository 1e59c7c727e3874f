// A recording of everything a game read from the machine: the wall clock, the
// millisecond ticks, the frame clock's start and waits, the queued events and
// the held keys, in the order the game asked for them. The file layout is in
// docs/replay.md. Nothing here needs the media library, so the reader can be
// fuzzed on its own.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace dw {

inline constexpr std::uint16_t kRecordingVersion = 1;
inline constexpr std::size_t kRecordingHeaderSize = 22;
// A chunk longer than this, packed or unpacked, cannot come from the writer.
inline constexpr std::uint32_t kMaxChunkPayload = 1u << 20;

// A stable 64-bit FNV-1a, carried on from `h`.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t h = 0xcbf29ce484222325ull);
std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes, std::uint32_t h = 0x811c9dc5u);
// Sixteen hex digits.
std::string hex64(std::uint64_t v);

// A hash of every asset file (kGameFiles, in its order)'s name, size and bytes under `resDir`; a missing
// file counts as missing, so a partial pack has a hash of its own.
std::uint64_t assetPackHash(const std::string& resDir);

// One reading. `value` holds the bits of a wall-clock reading, a tick
// reading, the tick at which the frame clock started or a wait ended, the
// bit mask of the held keys, or for events the index of their batch.
struct Reading {
    enum class Kind : std::uint8_t { Now, Ticks, StartFrameClock, WaitFrame, Events, Keyboard, End };
    Kind kind;
    std::uint64_t value;
};

const char* readingName(Reading::Kind k);

// A file that doesn't fit: `offset` is the byte where it went wrong.
class BadRecording : public std::runtime_error {
public:
    BadRecording(std::size_t at, const std::string& why);
    std::size_t offset;
};

struct Recording {
    std::uint16_t version = kRecordingVersion;
    std::uint64_t assetHash = 0;
    std::vector<Reading> readings;
    std::vector<std::vector<Event>> eventBatches;
    // False when the file stops without its end marker, after a crash or a
    // kill; `cutAt` then says where and why.
    bool ended = false;
    std::size_t cutAt = 0;
    std::string cutWhy;
};

// Reads a whole file. Throws BadRecording for a bad header, a damaged chunk
// or anything after the end marker; a file that merely stops early is read
// up to its last whole chunk.
Recording parseRecording(std::span<const std::uint8_t> bytes);

std::uint64_t keyMask(const KeyState& keys);
KeyState keysFromMask(std::uint64_t mask);

// Turns readings into the bytes of a chunk's payload.
class RecordingEncoder {
public:
    void now(double seconds);
    void ticks(std::uint64_t ms);
    void startFrameClock(std::uint64_t ms);
    void waitFrame(std::uint64_t ms);
    void events(const std::vector<Event>& events);
    void keyboard(const KeyState& keys);
    void end();

    // Hands over the payload written since the last take.
    std::vector<std::uint8_t> take();
    std::size_t pending() const { return tags_.size() + ops_.size(); }

private:
    void varint(std::uint64_t v);
    std::vector<std::uint8_t> tags_;
    std::vector<std::uint8_t> ops_;
    std::uint64_t lastNow_ = 0;
    std::uint64_t lastTicks_ = 0;
    std::uint64_t lastPace_ = 0;
    std::uint64_t lastKeys_ = 0;
    bool keysKnown_ = false;
};

std::vector<std::uint8_t> recordingHeader(std::uint64_t assetHash);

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

private:
    struct Stream;
    std::unique_ptr<Stream> z_;
};

// Writes a recording as the game goes, a chunk at least every half second of
// the game's own clock, so a crash loses less than a second.
class RecordingWriter {
public:
    // Throws MediaError when the file cannot be created.
    RecordingWriter(const std::string& path, std::uint64_t assetHash);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    RecordingEncoder& encoder() { return encoder_; }
    // Called after each wait with the tick it ended at.
    void passEnded(std::uint64_t ms);
    // The end marker of a clean exit.
    void finish();

private:
    void flush();
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    RecordingEncoder encoder_;
    ChunkPacker packer_;
    std::uint64_t lastFlush_ = 0;
    bool flushedOnce_ = false;
};

// Stepping through a recording as a game asks for its readings. Any reading
// of the wrong kind, or one past the end, stops the replay with MediaError:
// status 3 when the game went its own way, status 2 when the file was cut.
class ReplayCursor {
public:
    ReplayCursor(Recording recording, std::string fileName);

    double now();
    std::uint64_t ticks();
    std::uint64_t startFrameClock();
    std::uint64_t waitFrame();
    std::vector<Event> events();
    KeyState keyboard();
    // After the game's loop ended: the recording must end there too.
    void finish();

    // The pass the game is in, from 1.
    std::uint64_t pass() const { return waits_ + 1; }
    std::uint64_t passesDone() const { return waits_; }
    // The recorded ticks from the frame clock's start to the last wait's end.
    std::uint64_t playedMs() const { return lastPace_ - startPace_; }

private:
    const Reading& next(Reading::Kind want);
    [[noreturn]] void diverged(const std::string& why) const;
    Recording rec_;
    std::string file_;
    std::size_t at_ = 0;
    std::uint64_t waits_ = 0;
    std::uint64_t startPace_ = 0;
    std::uint64_t lastPace_ = 0;
};

}  // namespace dw
