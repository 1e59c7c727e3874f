/*
 * Turns a game's readings into compact chunks and writes them to a file, to memory or to both. The
 * encoder splits each reading between a buffer of tags and a buffer of operands; a flush takes
 * both as one payload, packs it and hands it to write(). Readings go in through encoder(),
 * passEnded() decides when to flush, and finish() or discard() comes last. A null file_ in a
 * writer that isn't memory-only means that recording has stopped, and later writes then do
 * nothing.
 */
#include "writer.h"

#include "error.h"
#include "file_lock.h"
#include "platform/utf8_path.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace dw {

void RecordingEncoder::varint(std::uint64_t v) {
    putVarint(ops_, v);
}

void RecordingEncoder::now(double seconds) {
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    tags_.push_back(tag::kNow);
    // The difference is taken between the bit patterns as integers, wrapping if need be, so the
    // exact double comes back where floating-point subtraction could round.
    varint(zigzag(bits - lastNow_));
    lastNow_ = bits;
}

void RecordingEncoder::ticks(std::uint64_t ms) {
    if (ms == lastTicks_) {
        tags_.push_back(tag::kTicksSame);
        return;
    }
    tags_.push_back(tag::kTicks);
    varint(zigzag(ms - lastTicks_));
    lastTicks_ = ms;
}

void RecordingEncoder::startFrameClock(std::uint64_t ms) {
    tags_.push_back(tag::kStart);
    varint(ms);
    // The start is stored whole and becomes the base for the waits: after a start at 5000, a wait
    // ending at 5033 stores a difference of 33, and the next wait counts from 5033.
    lastPace_ = ms;
}

void RecordingEncoder::waitFrame(std::uint64_t ms) {
    tags_.push_back(tag::kWait);
    varint(zigzag(ms - lastPace_));
    lastPace_ = ms;
}

void RecordingEncoder::events(const std::vector<Event>& events) {
    if (events.empty()) {
        tags_.push_back(tag::kNoEvents);
        return;
    }
    tags_.push_back(tag::kEvents);
    varint(events.size());
    for (const Event& e : events) {
        ops_.push_back(static_cast<std::uint8_t>(e.kind));
        ops_.push_back(static_cast<std::uint8_t>(e.key));
    }
}

void RecordingEncoder::keyboard(const KeyState& keys) {
    const std::uint64_t mask = keyMask(keys);
    // lastKeys_ starts at 0, which is also the mask of no keys held, so keysKnown_ makes the first
    // reading write its mask even when it is 0.
    if (keysKnown_ && mask == lastKeys_) {
        tags_.push_back(tag::kSameKeys);
        return;
    }
    tags_.push_back(tag::kKeys);
    varint(mask);
    lastKeys_ = mask;
    keysKnown_ = true;
}

void RecordingEncoder::end() {
    tags_.push_back(tag::kEnd);
}

void RecordingEncoder::kept() {
    tags_.push_back(tag::kKept);
}

void RecordingEncoder::failure(const GameFailure& f) {
    tags_.push_back(tag::kFailure);
    // Only the low eight bits are kept: -1 is stored as 255.
    varint(static_cast<std::uint64_t>(f.status & 0xff));
    for (const std::string& line : {f.stderrLine, f.stdoutLine}) {
        varint(line.size());
        ops_.insert(ops_.end(), line.begin(), line.end());
    }
}

void RecordingEncoder::rain(const DailyRain& r) {
    tags_.push_back(tag::kRain);
    varint(static_cast<std::uint64_t>(r.day));
    varint(r.key);
}

void RecordingEncoder::passEnds() {
    tags_.push_back(tag::kPassEnds);
}

// The payload is the tag count, the tags, then the operands. The last values stay as they are, so
// differences run on across chunks and a chunk can only be decoded after those before it.
std::vector<std::uint8_t> RecordingEncoder::take() {
    std::vector<std::uint8_t> out;
    putVarint(out, tags_.size());
    out.insert(out.end(), tags_.begin(), tags_.end());
    out.insert(out.end(), ops_.begin(), ops_.end());
    tags_.clear();
    ops_.clear();
    return out;
}

namespace {

bool regularOrMissing(const std::string& path) {
    std::error_code ec;
    const auto st = std::filesystem::status(pathFromUtf8(path), ec);
    return !std::filesystem::exists(st) || std::filesystem::is_regular_file(st);
}

}  // namespace

RecordingWriter::RecordingWriter(const std::string& path, std::uint64_t assetHash, Report report)
    : path_(path), part_(regularOrMissing(path)), report_(std::move(report)) {
    if (!part_) {
        file_.reset(std::fopen(path.c_str(), "wb"));
        if (!file_) {
            throw RecordingError(path + ": cannot write the recording: " + std::strerror(errno), 2);
        }
    } else {
        // Refused before anything is written, as a read-only settings file is.
        if (isReadOnlyFile(path)) {
            throw RecordingError(path + ": cannot write the recording: the file is read-only", 2);
        }
        const std::string inUse = path + ": another copy of the game is recording to it or replaying it";
        // Opening FILE for reading leaves its contents alone. If it doesn't exist, replaced_ stays
        // null and there is nothing to lock.
        replaced_.reset(std::fopen(path.c_str(), "rb"));
        if (replaced_ && !tryLock(replaced_.get(), LockKind::exclusive)) {
            throw RecordingError(inUse, 2);
        }
        NewPartFile made = createPartFile(partPath(path), inUse);
        file_ = std::move(made.file);
        notice_ = std::move(made.notice);
    }
    write(recordingHeader(assetHash));
}

RecordingWriter::RecordingWriter(std::uint64_t assetHash) : keep_(true), memoryOnly_(true) {
    write(recordingHeader(assetHash));
}

RecordingWriter::~RecordingWriter() {
    flush();
    close();
}

void RecordingWriter::printLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", oneLine(line).c_str());
}

void RecordingWriter::fail(int error) {
    fail(std::string(std::strerror(error)));
}

void RecordingWriter::fail(const std::string& reason) {
    failure_ = (part_ ? partPath(path_) : path_) + ": cannot write the recording: " + reason;
    // Dropping the file is what stops the recording: write() and close() return early from here
    // on, so a failure isn't reported again by them.
    file_.reset();
    if (report_) {
        report_(failure_);
    }
}

void RecordingWriter::write(std::span<const std::uint8_t> bytes) {
    if (memoryOnly_) {
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!file_) {
        return;
    }
    // The header is kept whether or not a copy is asked for later.
    if (keep_ || written_.empty()) {
        written_.insert(written_.end(), bytes.begin(), bytes.end());
    }
    // The C library need not set errno when a write fails, so it is cleared first and EIO stands
    // in if it is still 0. Flushing each time hands the chunk to the system, where a crash of the
    // game can't lose it.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
        std::fflush(file_.get()) != 0) {
        fail(errno != 0 ? errno : EIO);
    }
}

void RecordingWriter::close() {
    if (!file_) {
        return;
    }
    errno = 0;
    // Ownership is released first because fclose ends the stream even when it fails, and the file
    // must not be closed twice.
    if (std::fclose(file_.release()) != 0) {
        fail(errno != 0 ? errno : EIO);
    }
}

void RecordingWriter::flush() {
    if (encoder_.pending() == 0) {
        return;
    }
    if (!file_ && !memoryOnly_) {
        // The recording has stopped: what the game reads is let go.
        encoder_.take();
        return;
    }
    write(packer_.pack(encoder_.take()));
}

void RecordingWriter::passEnded(std::uint64_t ms) {
    // Half a second of game time, or well before a chunk could grow too long.
    if (!flushedOnce_ || ms - lastFlush_ >= 500 || encoder_.pending() > kMaxChunkPayload / 4) {
        flush();
        lastFlush_ = ms;
        flushedOnce_ = true;
    }
}

void RecordingWriter::finish() {
    encoder_.end();
    flush();
#ifdef _WIN32
    // Windows renames no file that is open.
    const bool whole = file_ != nullptr;
    close();
    replaced_.reset();
    if (whole && file_ == nullptr && failure_.empty()) {
        rename();
    }
#else
    // Renamed while still locked, so no other copy can take the part file
    // in between.
    if (file_) {
        rename();
    }
    close();
    replaced_.reset();
#endif
}

std::vector<std::uint8_t> RecordingWriter::snapshot() {
    // Flushed before the check, since this write can itself fail and clear file_.
    flush();
    if ((!file_ && !memoryOnly_) || !keep_) {
        return {};
    }
    // The closing tag goes through an encoder of its own, so it never enters the payloads of the
    // recording that goes on.
    RecordingEncoder tail;
    tail.kept();
    std::vector<std::uint8_t> out = written_;
    const std::vector<std::uint8_t> chunk = packer_.packAside(tail.take());
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

void RecordingWriter::rename() {
    if (!part_) {
        return;
    }
    std::error_code ec;
    std::filesystem::rename(pathFromUtf8(partPath(path_)), pathFromUtf8(path_), ec);
    if (ec) {
        fail(ec.message());
    }
}

void RecordingWriter::discard() {
    // Removed only while it is still the file this writer made.
    const bool ours = part_ && file_ && isFileAt(file_.get(), partPath(path_).c_str());
#ifdef _WIN32
    // Windows removes no file that is open.
    file_.reset();
#endif
    if (ours) {
        std::error_code ignored;
        std::filesystem::remove(pathFromUtf8(partPath(path_)), ignored);
    }
    // Nothing of it is kept, so nothing is said about closing it.
    encoder_.take();
    file_.reset();
    replaced_.reset();
}

}  // namespace dw
