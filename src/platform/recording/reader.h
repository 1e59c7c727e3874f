// Reading a recording back pass by pass as the game asks for its readings.
// Only one chunk is held at a time, so a file of any length replays in the
// memory of one chunk. Nothing here needs the media library, so the reader
// can be fuzzed on its own.
#pragma once

#include "format.h"
#include "platform/daily.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dw {

// Where a recording's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `into` as far as the bytes go; fewer only at their end.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(std::span<std::uint8_t> into) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class FileSource : public ByteSource {
public:
    // Throws RecordingError (status 2) when the file cannot be opened.
    explicit FileSource(const std::string& path);
    // Throws RecordingError (status 2) when the system cannot read on.
    std::size_t read(std::span<std::uint8_t> into) override;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
};

// The readings of one chunk. An Events reading's value is the index of its
// batch here, or kNoBatch.
struct ChunkReadings {
    static constexpr std::uint64_t kNoBatch = ~0ull;
    std::vector<Reading> readings;
    std::vector<Event> events;
    // Where each batch starts in `events` and how many it holds.
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    // What a Failure reading holds.
    GameFailure failure;
    // The day's rain, which comes before every reading of its file: the
    // cursor takes it when it opens the file, so it is no reading of its own.
    std::optional<DailyRain> rain;
    // Whether the End reading ends a recording cut where a run was kept.
    bool kept = false;

    std::vector<Event> batch(std::uint64_t index) const;
};

// The chunks of one file, one at a time.
class RecordingReader {
public:
    // Reads the header. Throws BadRecording when it doesn't fit.
    explicit RecordingReader(std::unique_ptr<ByteSource> source);
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    const RecordingHeader& header() const { return header_; }
    // Decodes the next chunk into `out`. False when the file stops instead:
    // after the end marker, or early (cutAt() and cutWhy() say where and
    // why). Throws BadRecording for a damaged chunk, for a count no writer
    // makes and for anything after the end marker.
    bool next(ChunkReadings& out);
    // The byte where the next chunk starts.
    std::size_t offset() const { return at_; }
    bool ended() const { return ended_; }
    std::size_t cutAt() const { return cutAt_; }
    const std::string& cutWhy() const { return cutWhy_; }

private:
    class Decoder;
    std::unique_ptr<ByteSource> source_;
    RecordingHeader header_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<ChunkUnpacker> unpacker_;
    std::size_t at_ = kRecordingHeaderSize;
    bool ended_ = false;
    bool stopped_ = false;
    std::size_t cutAt_ = 0;
    std::string cutWhy_;
};

// The most passes a replay plays: a day at the game's 30 passes a second. A
// file of a few kilobytes can hold millions of idle passes, and a headless
// replay of them would run for hours.
inline constexpr std::uint64_t kMaxReplayPasses = 30ull * 86400;

// Thrown where a recording cut at a kept run ends: the game still runs, and
// its replay ends there as a whole one does.
struct ReplayEnded {};

// Stepping through a recording as a game asks for its readings. Any reading
// of the wrong kind stops the replay with RecordingError status 3; a file
// that stops early or is damaged further on ends it there with status 2,
// after the passes before have replayed. A recorded failure is given back as
// the MediaError the game ended with.
class ReplayCursor {
public:
    // Reads the header and the first chunk, so that a file that doesn't fit
    // is refused before anything opens. Throws RecordingError.
    ReplayCursor(std::unique_ptr<ByteSource> source, std::string fileName);

    std::uint64_t assetHash() const { return reader_.header().assetHash; }
    // The rain of a recording of today's rain; its replay reads the time
    // from a DailyClock, and the recording gives only the passes' ends.
    const std::optional<DailyRain>& rain() const { return rain_; }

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
    // The next reading, or none where the file stops.
    const Reading* peek();
    const Reading& next(Reading::Kind want);
    bool load();
    [[noreturn]] void diverged(const std::string& why) const;
    std::string replayedUpTo() const;
    RecordingReader reader_;
    std::string file_;
    ChunkReadings chunk_;
    std::size_t at_ = 0;
    bool started_ = false;
    std::uint64_t waits_ = 0;
    std::uint64_t startPace_ = 0;
    std::uint64_t lastPace_ = 0;
    std::optional<DailyRain> rain_;
};

}  // namespace dw
