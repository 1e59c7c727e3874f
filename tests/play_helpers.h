// Small helpers for the play tests: a session standing in the game scene,
// the clock set to a chosen clock frame, and entities placed by hand.
#pragma once

#include "dwgame/game.h"
#include "dwgame/play.h"
#include "fakes/fake_platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dwtest {

// The first whole millisecond of clock frame n.
inline std::uint64_t ticksOfFrame(std::uint64_t n) {
    return (n * 1000 + dw::FPS - 1) / dw::FPS;
}

// A session already in play, with no fade under way.
class PlaySession : public Session {
public:
    PlaySession() {
        g.gameState = dw::Scene::game;
        g.bg1.setOpacity(255);
    }
    // One play frame on its own, without the rest of the pass.
    void frame() {
        draws.clear();
        dw::playFrame(g);
    }
    // Puts the clock at the start of clock frame n.
    void atFrame(std::uint64_t n) { clock.ticksValue = ticksOfFrame(n); }
    dw::Drop& dropAt(std::size_t i) { return std::get<dw::Drop>(g.drops.at(i)); }
    // A drop placed by hand; making it seeds and draws like any drop.
    void addDrop(double x, double y, int type = 0) { g.drops.emplace_back(dw::Drop(g, x, type, y)); }
    // The names drawn in the last pass or frame, in order.
    std::vector<std::string> drawnNames() const {
        std::vector<std::string> out;
        for (const dw::DrawRecord& d : draws) {
            out.push_back(d.name);
        }
        return out;
    }
};

// A seed whose first number passes (or fails) the pickup chance test and,
// when it passes, whose second number gives `kind`.
inline std::uint32_t seedForPickup(bool spawn, int kind = 0) {
    for (std::uint32_t s = 0;; ++s) {
        dw::Rng r;
        r.seed(s);
        const double u = r.uniform();
        if (!spawn && u >= dw::PICKUPCHANCE) {
            return s;
        }
        if (spawn && u < dw::PICKUPCHANCE && (r.uniform() < 0.5 ? 1 : 0) == kind) {
            return s;
        }
    }
}

}  // namespace dwtest
