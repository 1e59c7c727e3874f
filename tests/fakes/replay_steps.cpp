/*
 * Runs arbitrary bytes through the replay code and collects the messages it stops with. One reader
 * walks the bytes to learn the kind of each reading, and a cursor over the same bytes is then
 * asked for that kind, so the two move in step. The remaining functions prepare input: one repairs
 * the checksums of an altered file, the other wraps a bare payload as a file with one chunk.
 */
#include "replay_steps.h"

#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/recording/error.h"
#include "platform/recording/reader.h"

#include <memory>
#include <optional>

namespace dwtest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first: 0x01020304 is stored as 04 03 02 01. The caller must have checked that four
// bytes exist at `at`.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The values read are dropped; only whether the call throws matters here.
void ask(dw::ReplayCursor& cursor, dw::Reading::Kind k) {
    switch (k) {
    case dw::Reading::Kind::Now: cursor.now(); break;
    case dw::Reading::Kind::Ticks: cursor.ticks(); break;
    case dw::Reading::Kind::StartFrameClock: cursor.startFrameClock(); break;
    case dw::Reading::Kind::WaitFrame: cursor.waitFrame(); break;
    case dw::Reading::Kind::Events: cursor.events(); break;
    case dw::Reading::Kind::Keyboard: cursor.keyboard(); break;
    case dw::Reading::Kind::End: cursor.finish(); break;
    // Any reading there gives the recorded failure back.
    case dw::Reading::Kind::Failure: cursor.ticks(); break;
    }
}

}  // namespace

ReplaySteps stepRecording(std::span<const std::uint8_t> bytes) {
    ReplaySteps out;
    const Bytes file(bytes.begin(), bytes.end());
    std::optional<dw::ReplayCursor> cursor;
    try {
        // Building the cursor can already throw, and the optional lets it be built inside this try
        // yet be used after it.
        cursor.emplace(std::make_unique<dw::MemorySource>(file), "fuzz");
    } catch (const dw::RecordingError& e) {
        out.errors.emplace_back(e.what());
        return out;
    }
    out.opened = true;
    // A second reader over the same bytes tells which reading comes next.
    dw::RecordingReader kinds(std::make_unique<dw::MemorySource>(file));
    try {
        dw::ChunkReadings chunk;
        while (out.steps < kMaxReplaySteps && kinds.next(chunk)) {
            for (const dw::Reading& r : chunk.readings) {
                // Counting before the test leaves `steps` one above the limit when the run is cut
                // short, which is how the code below knows not to ask for the end.
                if (++out.steps > kMaxReplaySteps) {
                    break;
                }
                ask(*cursor, r.kind);
            }
        }
        if (out.steps <= kMaxReplaySteps) {
            cursor->finish();
            out.reachedEnd = kinds.ended();
        }
    } catch (const dw::RecordingError& e) {
        out.errors.emplace_back(e.what());
    } catch (const dw::MediaError& e) {
        out.errors.emplace_back(e.what());
    } catch (const dw::BadRecording&) {
        // The cursor reads the same chunk below and says so itself.
    }
    // Each kind has its own try, so a failure in one does not keep the others from being asked.
    for (const auto k : {dw::Reading::Kind::Now, dw::Reading::Kind::Ticks, dw::Reading::Kind::Events,
                         dw::Reading::Kind::Keyboard, dw::Reading::Kind::WaitFrame}) {
        try {
            ask(*cursor, k);
        } catch (const dw::RecordingError& e) {
            out.errors.emplace_back(e.what());
        } catch (const dw::MediaError& e) {
            out.errors.emplace_back(e.what());
        } catch (const dw::ReplayEnded&) {
            // Every reading past a kept run's end ends the replay so.
        }
    }
    return out;
}

Bytes withGoodSums(Bytes b) {
    if (b.size() < dw::kRecordingHeaderSize) {
        return b;
    }
    // The header's last four bytes hold the sum of the 18 before them.
    put32(b, 18, dw::fnv1a32(std::span(b).first(18)));
    std::size_t at = dw::kRecordingHeaderSize;
    // `at` never passes the size, so the subtraction cannot wrap. Eight bytes are a chunk's length
    // and its sum.
    while (b.size() - at >= 8) {
        const std::uint32_t length =
            b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
        // Compared by subtraction so that a huge length cannot overflow. With 13 bytes left, a
        // length of 5 just fits, while 6 ends the walk and leaves that chunk's sum as it was.
        if (length > b.size() - at - 8) {
            break;
        }
        const std::span<const std::uint8_t> all(b);
        // The sum runs over the length field and then the payload, the first hash being the start
        // value of the second. The sum's own four bytes are skipped.
        put32(b, at + 4, dw::fnv1a32(all.subspan(at + 8, length), dw::fnv1a32(all.subspan(at, 4))));
        at += 8 + length;
    }
    return b;
}

Bytes asOneChunk(std::span<const std::uint8_t> payload) {
    // An empty payload gives a file of the header alone, with no chunk.
    Bytes file = dw::recordingHeader(0);
    if (!payload.empty()) {
        dw::ChunkPacker packer;
        const Bytes chunk = packer.pack(payload);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

}  // namespace dwtest
