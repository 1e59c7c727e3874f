// The board takes runs from anyone: whatever the bytes, the verifier gives a
// verdict (a run, or a refusal with its reason) within its bounds, and never
// crashes. The bytes are tried as they are, claiming the board's pack with
// their checksums made right, and packed as the readings of a good file, so
// that they reach the rules.
#include "board/verify.h"
#include "fakes/replay_steps.h"
#include "platform/recording/pack_hash.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each input stays quick under the sanitizers: an idle pass packs to a few
// bits, so a small file can hold an hour.
dw::board::VerifyLimits fuzzLimits() {
    dw::board::VerifyLimits l;
    l.maxPasses = 6000;
    l.maxCpuSeconds = 10;
    return l;
}

const dw::board::Verifier& verifier() {
    static const dw::board::Verifier v("res", fuzzLimits());
    return v;
}

Bytes onOurPack(Bytes b) {
    static const std::uint64_t pack = dw::assetPackHash("res");
    if (b.size() >= 22) {
        for (std::size_t i = 0; i < 8; ++i) {
            b[10 + i] = static_cast<std::uint8_t>(pack >> (8 * i));
        }
    }
    return dwtest::withGoodSums(std::move(b));
}

void check(std::span<const std::uint8_t> bytes) {
    const dw::board::Verdict v = verifier().verify(bytes);
    // A verdict is either a run or a refusal that says why.
    if (v.ok != (v.refusal == dw::board::Refusal::none) || v.ok == !v.reason.empty() ||
        v.ok != (v.inputsHash.size() == 16) || v.passes > fuzzLimits().maxPasses) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    check(in);
    check(onOurPack({in.begin(), in.end()}));
    check(onOurPack(dwtest::asOneChunk(in)));
    return 0;
}
