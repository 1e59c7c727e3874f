#include "reader.h"

#include "error.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace dw {

namespace {

constexpr std::uint64_t kNoBatch = ~0ull;

// Decodes one chunk's unpacked payload onto the recording; `base` is the
// chunk's place in the file, for the messages.
class PayloadReader {
public:
    PayloadReader(Recording& rec, std::uint64_t& now, std::uint64_t& ticks, std::uint64_t& pace,
                  std::uint64_t& keys, bool& keysKnown)
        : rec_(rec), now_(now), ticks_(ticks), pace_(pace), keys_(keys), keysKnown_(keysKnown) {}

    void read(std::span<const std::uint8_t> p, std::size_t base) {
        p_ = p;
        base_ = base;
        i_ = 0;
        const std::uint64_t tagCount = varint();
        if (tagCount > p_.size() - i_) {
            i_ = 0;
            bad("more tags than the chunk holds");
        }
        std::size_t t = i_;
        const std::size_t tagsEnd = i_ + static_cast<std::size_t>(tagCount);
        // From here i_ walks the numbers.
        i_ = tagsEnd;
        while (t < tagsEnd) {
            const std::size_t tagAt = t;
            const std::uint8_t tag = p_[t++];
            if (rec_.ended) {
                i_ = tagAt;
                bad("data after the end marker");
            }
            if (tag == tag::kNow) {
                now_ += unzigzag(varint());
                push(Reading::Kind::Now, now_);
            } else if (tag == tag::kTicksSame) {
                push(Reading::Kind::Ticks, ticks_);
            } else if (tag == tag::kTicks) {
                ticks_ += unzigzag(varint());
                push(Reading::Kind::Ticks, ticks_);
            } else if (tag == tag::kStart) {
                pace_ = varint();
                push(Reading::Kind::StartFrameClock, pace_);
            } else if (tag == tag::kWait) {
                pace_ += unzigzag(varint());
                push(Reading::Kind::WaitFrame, pace_);
            } else if (tag == tag::kEvents) {
                events();
            } else if (tag == tag::kNoEvents) {
                push(Reading::Kind::Events, kNoBatch);
            } else if (tag == tag::kKeys) {
                const std::size_t maskAt = i_;
                const std::uint64_t mask = varint();
                if (mask >> kKeyCount) {
                    i_ = maskAt;
                    bad("a key state with keys the game doesn't have");
                }
                keys_ = mask;
                keysKnown_ = true;
                push(Reading::Kind::Keyboard, keys_);
            } else if (tag == tag::kSameKeys) {
                if (!keysKnown_) {
                    i_ = tagAt;
                    bad("a repeated key state before any key state");
                }
                push(Reading::Kind::Keyboard, keys_);
            } else if (tag == tag::kEnd) {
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

    [[noreturn]] void bad(const std::string& why) const {
        throw BadRecording(base_, "unpacked byte " + std::to_string(i_) + ": " + why);
    }

    std::uint8_t byte() {
        if (i_ >= p_.size()) {
            bad("a reading runs past the end of its chunk");
        }
        return p_[i_++];
    }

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

}  // namespace

Recording parseRecording(std::span<const std::uint8_t> bytes) {
    Recording rec;
    const std::size_t size = bytes.size();
    const RecordingHeader header = readRecordingHeader(bytes.first(std::min(size, kRecordingHeaderSize)));
    rec.version = header.version;
    rec.assetHash = header.assetHash;

    std::uint64_t now = 0;
    std::uint64_t ticks = 0;
    std::uint64_t pace = 0;
    std::uint64_t keys = 0;
    bool keysKnown = false;
    PayloadReader reader(rec, now, ticks, pace, keys, keysKnown);
    ChunkUnpacker unpacker;
    std::size_t at = kRecordingHeaderSize;
    while (at < size) {
        if (rec.ended) {
            throw BadRecording(at, "data after the end marker");
        }
        if (size - at < 8) {
            rec.cutAt = at;
            rec.cutWhy = "truncated inside a chunk header";
            return rec;
        }
        const ChunkFrame frame = readChunkFrame(bytes.subspan(at, kChunkHeaderSize), at);
        const std::uint32_t length = frame.length;
        if (size - at - 8 < length) {
            rec.cutAt = at;
            rec.cutWhy = "truncated inside a chunk of " + std::to_string(length) + " bytes";
            return rec;
        }
        const auto payload = bytes.subspan(at + 8, length);
        checkChunkSum(frame, payload, at);
        reader.read(unpacker.unpack(payload, at), at);
        at += 8 + length;
    }
    if (!rec.ended) {
        rec.cutAt = size;
        rec.cutWhy = "stops without an end marker";
    }
    return rec;
}

ReplayCursor::ReplayCursor(Recording recording, std::string fileName)
    : rec_(std::move(recording)), file_(std::move(fileName)) {}

void ReplayCursor::diverged(const std::string& why) const {
    throw RecordingError("replay diverged at pass " + std::to_string(pass()) + ": " + why, 3);
}

const Reading& ReplayCursor::next(Reading::Kind want) {
    if (at_ >= rec_.readings.size()) {
        throw RecordingError(file_ + ": " + rec_.cutWhy + " at byte " + std::to_string(rec_.cutAt) +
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
    startPace_ = lastPace_ = next(Reading::Kind::StartFrameClock).value;
    return startPace_;
}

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
    return rec_.eventBatches[static_cast<std::size_t>(batch)];
}

KeyState ReplayCursor::keyboard() {
    return keysFromMask(next(Reading::Kind::Keyboard).value);
}

void ReplayCursor::finish() {
    if (at_ >= rec_.readings.size()) {
        next(Reading::Kind::End);
    }
    const Reading& r = rec_.readings[at_];
    if (r.kind != Reading::Kind::End) {
        // The passes count from 1, and the game has left its loop.
        throw RecordingError("replay diverged at pass " + std::to_string(waits_) +
                                 ": the game stopped where the recording goes on with " + readingName(r.kind),
                             3);
    }
}

}  // namespace dw
