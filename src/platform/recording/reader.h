// Reading a recording back and stepping through it as a game asks for its
// readings. Nothing here needs the media library, so the reader can be
// fuzzed on its own.
#pragma once

#include "format.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dw {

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

// Stepping through a recording as a game asks for its readings. Any reading
// of the wrong kind, or one past the end, stops the replay with
// RecordingError: status 3 when the game went its own way, status 2 when the
// file was cut.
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
