#include "writer.h"

#include "error.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace dw {

void RecordingEncoder::varint(std::uint64_t v) {
    putVarint(ops_, v);
}

void RecordingEncoder::now(double seconds) {
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    tags_.push_back(tag::kNow);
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

std::vector<std::uint8_t> RecordingEncoder::take() {
    std::vector<std::uint8_t> out;
    putVarint(out, tags_.size());
    out.insert(out.end(), tags_.begin(), tags_.end());
    out.insert(out.end(), ops_.begin(), ops_.end());
    tags_.clear();
    ops_.clear();
    return out;
}

RecordingWriter::RecordingWriter(const std::string& path, std::uint64_t assetHash)
    : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) {
        throw RecordingError(path + ": cannot write the recording: " + std::strerror(errno), 2);
    }
    const std::vector<std::uint8_t> header = recordingHeader(assetHash);
    std::fwrite(header.data(), 1, header.size(), file_.get());
    std::fflush(file_.get());
}

RecordingWriter::~RecordingWriter() {
    flush();
}

void RecordingWriter::flush() {
    if (encoder_.pending() == 0) {
        return;
    }
    const std::vector<std::uint8_t> chunk = packer_.pack(encoder_.take());
    std::fwrite(chunk.data(), 1, chunk.size(), file_.get());
    std::fflush(file_.get());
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
}

}  // namespace dw
