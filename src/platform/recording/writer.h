// Writing a recording as the game goes.
#pragma once

#include "format.h"
#include "part_file.h"
#include "platform/daily.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dw {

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
    // The end of a recording cut while the game goes on.
    void kept();
    // The game failed after its last reading; only the end marker follows.
    void failure(const GameFailure& f);
    // Today's rain: first of all, and then no clock readings, only pass ends.
    void rain(const DailyRain& r);
    void passEnds();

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

// Writes a recording as the game goes, a chunk at least every half second of
// the game's own clock, so a crash loses less than a second. The chunks go to
// FILE.part beside FILE, made afresh, which takes the name FILE only at
// finish(): until then FILE stays as it was, and a crash leaves FILE.part,
// whole up to its last chunk, which the next recording moves aside. A FILE
// that is no regular file (a device, a pipe) is written as it is. The first
// write that fails is reported once through `report` (one line naming the
// file and the system's reason) and ends the recording, leaving FILE.part;
// the game goes on.
class RecordingWriter {
public:
    using Report = std::function<void(const std::string&)>;
    // Throws RecordingError when the file cannot be created, when FILE is
    // read-only, when something other than a leftover part file is in the
    // way, or when another copy of the game is recording to FILE or
    // replaying it.
    RecordingWriter(const std::string& path, std::uint64_t assetHash, Report report = printLine);
    // A recording kept in memory only, for snapshot(): no file, nothing that can fail.
    explicit RecordingWriter(std::uint64_t assetHash);
    // Closes the file, checking that too; without finish() or discard()
    // FILE.part stays, as after a crash.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    RecordingEncoder& encoder() { return encoder_; }
    // Called after each wait with the tick it ended at.
    void passEnded(std::uint64_t ms);
    // The end marker, then the file takes its name.
    void finish();
    // Keeps a copy of every byte written, for snapshot(); asked before the
    // first pass ends, or it keeps nothing.
    void keepCopy() { keep_ = !flushedOnce_; }
    // A whole recording of the game so far, ending after the last pass:
    // what is written, and the end of a kept run packed aside. The file
    // goes on. Empty when the recording has failed or keeps no copy.
    std::vector<std::uint8_t> snapshot();
    // For a start-up that failed: FILE.part goes and FILE stays as it was.
    void discard();
    // Whether a write failed, and the line that said so.
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // One line when a leftover part file was moved aside, or empty.
    const std::string& notice() const { return notice_; }

    static void printLine(const std::string& line);
    // Where the recording of `path` is written until it is whole.
    static std::string partPath(const std::string& path) { return path + ".part"; }

private:
    void flush();
    void write(std::span<const std::uint8_t> bytes);
    void fail(int error);
    void fail(const std::string& reason);
    void close();
    void rename();
    std::string path_;
    // Whether the chunks go to FILE.part, to be renamed.
    bool part_ = false;
    // Closed by close() when it matters.
    OwnedFile file_;
    // FILE as it was, held locked until it is replaced.
    OwnedFile replaced_;
    Report report_;
    std::string failure_;
    std::string notice_;
    RecordingEncoder encoder_;
    ChunkPacker packer_;
    std::uint64_t lastFlush_ = 0;
    bool flushedOnce_ = false;
    bool keep_ = false;
    bool memoryOnly_ = false;
    std::vector<std::uint8_t> written_;
};

}  // namespace dw
