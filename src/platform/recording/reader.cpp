/*
 * Reads a recording back and answers the game's clock, event and key requests from it. Bytes go
 * from a ByteSource to RecordingReader, which takes the header on construction and then one chunk
 * per next(): frame, checksum, unpacking, decoding into ChunkReadings. ReplayCursor hands those
 * readings out one by one, and a request has to match the kind recorded at that point. Chunks are
 * read strictly in order, since the deflate stream and the Decoder's running values carry over. A
 * file that can't be read or doesn't fit ends in RecordingError with status 2, a divergence in
 * status 3.
 */
#include "reader.h"

#include "error.h"
#include "file_lock.h"
#include "platform/errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace dw {

std::size_t MemorySource::read(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
    at_ += n;
    return n;
}

// Several replays may hold the file shared at once. What isn't a regular file, a pipe for
// instance, is read without a lock.
FileSource::FileSource(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) {
        throw RecordingError(path + ": cannot read the recording: " + std::strerror(errno), 2);
    }
    // A recording about to replace this file holds it locked.
    if (isRegularFile(file_.get()) && !tryLock(file_.get(), LockKind::shared)) {
        throw RecordingError(path + ": another copy of the game is recording to it", 2);
    }
}

// fread gives less than asked at the end of the file or on an error, and ferror tells them apart,
// so a short count that is returned means the end.
std::size_t FileSource::read(std::span<std::uint8_t> into) {
    const std::size_t n = std::fread(into.data(), 1, into.size(), file_.get());
    if (n < into.size() && std::ferror(file_.get())) {
        throw RecordingError(path_ + ": cannot read the recording: " + std::strerror(errno), 2);
    }
    return n;
}

// `index` has to come from an Events reading of the same chunk. Batches of two and then three
// events are stored as {0, 2} and {2, 3}, so index 1 copies events 2 to 4.
std::vector<Event> ChunkReadings::batch(std::uint64_t index) const {
    if (index == kNoBatch) {
        return {};
    }
    const auto [start, count] = batches[static_cast<std::size_t>(index)];
    const auto first = events.begin() + static_cast<std::ptrdiff_t>(start);
    return {first, first + static_cast<std::ptrdiff_t>(count)};
}

// Decodes chunks' unpacked payloads; the running values (the last clock
// readings and keys) carry on from one chunk to the next.
class RecordingReader::Decoder {
public:
    // `base` is the chunk's place in the file, for the messages.
    void read(std::span<const std::uint8_t> p, std::size_t base, ChunkReadings& out) {
        p_ = p;
        base_ = base;
        i_ = 0;
        out_ = &out;
        out.readings.clear();
        out.events.clear();
        out.batches.clear();
        out.failure = {};
        out.rain.reset();
        out.kept = false;
        const std::uint64_t tagCount = varint();
        if (tagCount > p_.size() - i_) {
            i_ = 0;
            bad("more tags than the chunk holds");
        }
        out.readings.reserve(static_cast<std::size_t>(tagCount));
        // Two positions move through the payload, t over the tags and i_ over their numbers. For
        // the bytes 02 02 08 20, t starts at 1 and i_ at 3: tag 02 takes 0x20, which unzigzags to
        // 16, and adds it to ticks_; tag 08 repeats the keys known from an earlier chunk and takes
        // no number. i_ ends at 4, the payload's size.
        std::size_t t = i_;
        const std::size_t tagsEnd = i_ + static_cast<std::size_t>(tagCount);
        // From here i_ walks the numbers.
        i_ = tagsEnd;
        while (t < tagsEnd) {
            const std::size_t tagAt = t;
            const std::uint8_t tag = p_[t++];
            if (ended_) {
                // bad() reports the position in i_, so i_ is first put back on the byte at fault.
                i_ = tagAt;
                bad("data after the end marker");
            }
            if (failed_ && tag != tag::kEnd) {
                i_ = tagAt;
                bad("a reading after the game's failure");
            }
            // begun_ lasts across chunks, so this is true for the recording's very first reading
            // alone, the one place kRain may stand.
            const bool first = !begun_;
            begun_ = true;
            // Relies on the clock tags, kNow to kWait, being numbered 0 to 4 with no other tag
            // among them.
            if (daily_ && tag <= tag::kWait) {
                i_ = tagAt;
                bad("a clock reading in a recording of today's rain");
            }
            if (tag == tag::kNow) {
                // Unsigned sums wrap, so a value that went down decodes too: 3 unzigzags to 2^64 -
                // 2, and adding that takes 2 off.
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
                push(Reading::Kind::Events, ChunkReadings::kNoBatch);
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
            } else if (tag == tag::kEnd || tag == tag::kKept) {
                push(Reading::Kind::End, 0);
                ended_ = true;
                out.kept = tag == tag::kKept;
            } else if (tag == tag::kFailure) {
                failure();
            } else if (tag == tag::kRain) {
                rain(first, tagAt);
            } else if (tag == tag::kPassEnds) {
                if (!daily_) {
                    i_ = tagAt;
                    bad("a pass end without its time outside a recording of today's rain");
                }
                // kStart is refused in such a recording, so pace_ begins at 0 and pass n ends at n
                // * kDailyPassMs, in step with the 0 that ReplayCursor::startFrameClock returns.
                pace_ += kDailyPassMs;
                push(Reading::Kind::WaitFrame, pace_);
            } else {
                i_ = tagAt;
                bad("an unknown reading (tag " + std::to_string(tag) + ")");
            }
        }
        if (i_ != p_.size()) {
            bad("numbers left over after the last reading");
        }
    }

    bool ended() const { return ended_; }

private:
    void push(Reading::Kind k, std::uint64_t v) { out_->readings.push_back({k, v}); }

    [[noreturn]] void bad(const std::string& why) const {
        throw BadRecording(base_, "unpacked byte " + std::to_string(i_) + ": " + why);
    }

    std::uint8_t byte() {
        if (i_ >= p_.size()) {
            bad("a reading runs past the end of its chunk");
        }
        return p_[i_++];
    }

    // Undoes putVarint: 0xac 0x02 gives 44 + (2 << 7) = 300. It takes ten bytes at most.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            const std::uint64_t part = b & 0x7fu;
            // The tenth byte has room for bit 63 alone; a larger part would lose bits in the
            // shift. byte() has already moved on, so i_ steps back to name it.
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
        // Two bytes an event: a count the chunk cannot hold is refused before
        // anything is set aside for it.
        if (n == 0 || n > kMaxEventsPerPass || n > (p_.size() - i_) / 2) {
            i_ = countAt;
            bad("an event count of " + std::to_string(n));
        }
        const std::size_t start = out_->events.size();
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
            out_->events.push_back(Event{static_cast<Event::Kind>(kind), static_cast<Key>(key)});
        }
        // Pushed before the batch is added, while size() is still the index that batch will get.
        push(Reading::Kind::Events, out_->batches.size());
        out_->batches.emplace_back(start, static_cast<std::size_t>(n));
    }

    std::string text() {
        const std::size_t lengthAt = i_;
        const std::uint64_t n = varint();
        if (n > p_.size() - i_) {
            i_ = lengthAt;
            bad("a line longer than its chunk");
        }
        const auto first = p_.begin() + static_cast<std::ptrdiff_t>(i_);
        i_ += static_cast<std::size_t>(n);
        return {first, first + static_cast<std::ptrdiff_t>(n)};
    }

    void rain(bool first, std::size_t tagAt) {
        if (!first) {
            i_ = tagAt;
            bad("the day's rain after the first reading");
        }
        const std::size_t dayAt = i_;
        const std::uint64_t day = varint();
        if (day > static_cast<std::uint64_t>(kLastRainDay)) {
            i_ = dayAt;
            bad("a rain of day " + std::to_string(day) + ", past 9999-12-31");
        }
        out_->rain = DailyRain{static_cast<std::int64_t>(day), varint()};
        daily_ = true;
    }

    void failure() {
        const std::size_t statusAt = i_;
        const std::uint64_t status = varint();
        if (status == 0 || status > 255) {
            i_ = statusAt;
            bad("a failure with status " + std::to_string(status));
        }
        out_->failure.status = static_cast<int>(status);
        out_->failure.stderrLine = text();
        out_->failure.stdoutLine = text();
        push(Reading::Kind::Failure, 0);
        failed_ = true;
    }

    std::uint64_t now_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint64_t pace_ = 0;
    std::uint64_t keys_ = 0;
    bool keysKnown_ = false;
    bool ended_ = false;
    bool failed_ = false;
    bool begun_ = false;
    bool daily_ = false;
    // Set by each read() and of use only while it runs: p_ views a buffer that
    // RecordingReader::next drops once read() has returned.
    ChunkReadings* out_ = nullptr;
    std::span<const std::uint8_t> p_;
    std::size_t base_ = 0;
    std::size_t i_ = 0;
};

RecordingReader::RecordingReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)),
      decoder_(std::make_unique<Decoder>()),
      unpacker_(std::make_unique<ChunkUnpacker>()) {
    std::vector<std::uint8_t> header(kRecordingHeaderSize);
    header.resize(source_->read(header));
    header_ = readRecordingHeader(header);
}

RecordingReader::~RecordingReader() = default;

// Returns false when nothing more is to come: after the end marker, or at a cut, which isn't
// thrown but noted in cutAt_ and cutWhy_ so that the readings before it still replay. The chunk
// that holds the end marker itself returns true.
bool RecordingReader::next(ChunkReadings& out) {
    if (stopped_) {
        return false;
    }
    std::array<std::uint8_t, kChunkHeaderSize> frameBytes{};
    const std::size_t got = source_->read(frameBytes);
    if (got < frameBytes.size()) {
        stopped_ = true;
        cutAt_ = at_;
        cutWhy_ = got == 0 ? "stops without an end marker" : "truncated inside a chunk header";
        return false;
    }
    const ChunkFrame frame = readChunkFrame(frameBytes, at_);
    std::vector<std::uint8_t> packed(frame.length);
    if (source_->read(packed) < packed.size()) {
        stopped_ = true;
        cutAt_ = at_;
        cutWhy_ = "truncated inside a chunk of " + std::to_string(frame.length) + " bytes";
        return false;
    }
    // The sum comes before unpacking, so damaged data is reported as such and never reaches the
    // running stream or the decoder.
    checkChunkSum(frame, packed, at_);
    decoder_->read(unpacker_->unpack(packed, at_), at_, out);
    // Moved on only now, so that the messages above name the chunk's first byte.
    at_ += kChunkHeaderSize + frame.length;
    if (decoder_->ended()) {
        // Checked now, while the replay is still at this chunk.
        std::array<std::uint8_t, 1> more{};
        if (source_->read(more) > 0) {
            throw BadRecording(at_, "data after the end marker");
        }
        ended_ = stopped_ = true;
    }
    return true;
}

ReplayCursor::ReplayCursor(std::unique_ptr<ByteSource> source, std::string fileName)
    : reader_([&] {
          // Turns a bad header into a RecordingError inside the initialiser list. fileName must
          // still be whole here, so reader_ has to be initialised before file_ takes it.
          try {
              return RecordingReader(std::move(source));
          } catch (const BadRecording& e) {
              throw RecordingError(fileName + ": " + e.what(), 2);
          }
      }()),
      file_(std::move(fileName)) {
    // The first chunk is read at once so that rain_ is known before the game's first request; it
    // is copied because chunk_.rain is reset with the next chunk. Until started_ is set, load's
    // errors leave out the pass.
    load();
    rain_ = chunk_.rain;
    started_ = true;
}

std::string ReplayCursor::replayedUpTo() const {
    return started_ ? "; replayed up to pass " + std::to_string(pass()) : "";
}

bool ReplayCursor::load() {
    at_ = 0;
    // reader_.next() may return false without touching chunk_; were the readings not cleared, a
    // later peek() would find the old ones again from index 0.
    chunk_.readings.clear();
    try {
        return reader_.next(chunk_);
    } catch (const BadRecording& e) {
        throw RecordingError(file_ + ": " + e.what() + replayedUpTo(), 2);
    } catch (const std::bad_alloc&) {
        throw RecordingError(file_ + ": byte " + std::to_string(reader_.offset()) +
                                 ": not enough memory for the chunk there" + replayedUpTo(),
                             2);
    }
}

const Reading* ReplayCursor::peek() {
    // A loop, as a chunk may hold no readings at all. The pointer returned lasts until the next
    // load().
    while (at_ >= chunk_.readings.size()) {
        if (!load()) {
            return nullptr;
        }
    }
    return &chunk_.readings[at_];
}

void ReplayCursor::diverged(const std::string& why) const {
    throw RecordingError("replay diverged at pass " + std::to_string(pass()) + ": " + why, 3);
}

// A recorded failure and the end of a kept run are dealt with before the kinds are compared, or
// they would pass for divergences. A game that asks for the keys where a tick reading was recorded
// ends with status 3. On a throw at_ doesn't move.
const Reading& ReplayCursor::next(Reading::Kind want) {
    const Reading* r = peek();
    if (!r) {
        // Only a cut file stops before its end marker.
        throw RecordingError(file_ + ": " + reader_.cutWhy() + " at byte " + std::to_string(reader_.cutAt()) +
                                 "; replayed up to pass " + std::to_string(pass()),
                             2);
    }
    if (r->kind == Reading::Kind::Failure && want != Reading::Kind::End) {
        const GameFailure& f = chunk_.failure;
        throw MediaError(f.stderrLine, f.status, f.stdoutLine);
    }
    // A kept run was cut with the game still going, so asking for more is no divergence; a whole
    // recording's end marker falls through to the mismatch below.
    if (r->kind == Reading::Kind::End && chunk_.kept && want != Reading::Kind::End) {
        throw ReplayEnded{};
    }
    if (r->kind != want) {
        diverged(std::string("the game read ") + readingName(want) + " where the recording has " +
                 readingName(r->kind));
    }
    ++at_;
    return *r;
}

double ReplayCursor::now() {
    return std::bit_cast<double>(next(Reading::Kind::Now).value);
}

std::uint64_t ReplayCursor::ticks() {
    return next(Reading::Kind::Ticks).value;
}

std::uint64_t ReplayCursor::startFrameClock() {
    if (rain_) {
        // Its passes count from 0 at the game's own pace.
        startPace_ = lastPace_ = 0;
        return 0;
    }
    startPace_ = lastPace_ = next(Reading::Kind::StartFrameClock).value;
    return startPace_;
}

std::uint64_t ReplayCursor::waitFrame() {
    // Tested before reading: wait number kMaxReplayPasses still goes through, and the one after it
    // throws.
    if (waits_ >= kMaxReplayPasses) {
        throw RecordingError(file_ + ": longer than a day of play (" + std::to_string(kMaxReplayPasses) +
                                 " passes); stopped after pass " + std::to_string(waits_),
                             2);
    }
    lastPace_ = next(Reading::Kind::WaitFrame).value;
    ++waits_;
    return lastPace_;
}

std::vector<Event> ReplayCursor::events() {
    // next() has stepped past the reading, but its chunk stays loaded until the following peek(),
    // so the index still fits chunk_.
    return chunk_.batch(next(Reading::Kind::Events).value);
}

KeyState ReplayCursor::keyboard() {
    return keysFromMask(next(Reading::Kind::Keyboard).value);
}

// For a game that has stopped by itself: what comes next has to be the end marker, kept or not,
// which is looked at without being taken.
void ReplayCursor::finish() {
    const Reading* r = peek();
    if (!r) {
        // peek() comes back null here as well, so next() throws its error for a cut file and the
        // return isn't reached.
        next(Reading::Kind::End);
        return;
    }
    if (r->kind != Reading::Kind::End) {
        // The passes count from 1, and the game has left its loop.
        throw RecordingError("replay diverged at pass " + std::to_string(waits_) +
                                 ": the game stopped where the recording goes on with " +
                                 readingName(r->kind),
                             3);
    }
}

}  // namespace dw
