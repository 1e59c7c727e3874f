// The replay reader takes files from anyone: whatever the bytes, it must
// answer with a BadRecording or a recording whose every reading can be
// stepped through, and never crash.
#include "platform/hash.h"
#include "platform/recording/error.h"
#include "platform/recording/reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The same bytes with every checksum made right, so that mutations reach the
// unpacking and the readings behind them.
std::vector<std::uint8_t> withGoodSums(std::vector<std::uint8_t> b) {
    if (b.size() < dw::kRecordingHeaderSize) {
        return b;
    }
    put32(b, 18, dw::fnv1a32(std::span(b).first(18)));
    std::size_t at = dw::kRecordingHeaderSize;
    while (b.size() - at >= 8) {
        const std::uint32_t length =
            b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
        if (length > b.size() - at - 8) {
            break;
        }
        const std::span<const std::uint8_t> all(b);
        put32(b, at + 4, dw::fnv1a32(all.subspan(at + 8, length), dw::fnv1a32(all.subspan(at, 4))));
        at += 8 + length;
    }
    return b;
}

void step(std::span<const std::uint8_t> bytes) {
    dw::Recording rec;
    try {
        rec = dw::parseRecording(bytes);
    } catch (const dw::BadRecording&) {
        return;
    }
    std::vector<dw::Reading::Kind> kinds;
    for (const dw::Reading& r : rec.readings) {
        kinds.push_back(r.kind);
    }
    // Step through as a game would ask, then ask once more for each kind, past
    // the end or out of turn.
    dw::ReplayCursor cursor(std::move(rec), "fuzz");
    try {
        for (const dw::Reading::Kind k : kinds) {
            switch (k) {
            case dw::Reading::Kind::Now: cursor.now(); break;
            case dw::Reading::Kind::Ticks: cursor.ticks(); break;
            case dw::Reading::Kind::StartFrameClock: cursor.startFrameClock(); break;
            case dw::Reading::Kind::WaitFrame: cursor.waitFrame(); break;
            case dw::Reading::Kind::Events: cursor.events(); break;
            case dw::Reading::Kind::Keyboard: cursor.keyboard(); break;
            case dw::Reading::Kind::End: cursor.finish(); break;
            }
        }
        cursor.finish();
    } catch (const dw::RecordingError&) {
    }
    for (int k = 0; k < 5; ++k) {
        try {
            switch (k) {
            case 0: cursor.now(); break;
            case 1: cursor.ticks(); break;
            case 2: cursor.events(); break;
            case 3: cursor.keyboard(); break;
            default: cursor.waitFrame(); break;
            }
        } catch (const dw::RecordingError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    step(in);
    step(withGoodSums({in.begin(), in.end()}));
    // The bytes as the readings of one chunk of a good file.
    std::vector<std::uint8_t> file = dw::recordingHeader(0);
    dw::ChunkPacker packer;
    if (size > 0) {
        const std::vector<std::uint8_t> chunk = packer.pack(in);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    step(file);
    return 0;
}
