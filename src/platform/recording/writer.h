// Writing a recording as the game goes.
#pragma once

#include "format.h"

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
// the game's own clock, so a crash loses less than a second. The first write
// that fails is reported once through `report` (one line naming the file and
// the system's reason) and ends the recording; the game goes on.
class RecordingWriter {
public:
    using Report = std::function<void(const std::string&)>;
    // Throws RecordingError when the file cannot be created.
    RecordingWriter(const std::string& path, std::uint64_t assetHash, Report report = printLine);
    // Closes the file, checking that too.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    RecordingEncoder& encoder() { return encoder_; }
    // Called after each wait with the tick it ended at.
    void passEnded(std::uint64_t ms);
    // The end marker of a clean exit.
    void finish();
    // Whether a write failed, and the line that said so.
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

    static void printLine(const std::string& line);

private:
    void flush();
    void write(std::span<const std::uint8_t> bytes);
    void fail(int error);
    struct FileCloser {
        // Closed by close() when it matters; this only frees a file given up on.
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void close();
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    Report report_;
    std::string failure_;
    RecordingEncoder encoder_;
    ChunkPacker packer_;
    std::uint64_t lastFlush_ = 0;
    bool flushedOnce_ = false;
};

}  // namespace dw
