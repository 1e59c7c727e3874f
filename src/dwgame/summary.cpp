/*
 * Builds a replay's account from the game's state and the count of effects played. PassMarks holds
 * the state from before a pass, and SummaryWatch adds what changed to a running ReplaySummary, so
 * before() has to come ahead of each after(). The closing values are read from the game only when
 * summary() is called.
 */
#include "summary.h"

#include "platform/hash.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace dw {

void CueCounter::playEffect(Effect effect) {
    ++played_[effect];
    inner_.playEffect(effect);
}

int CueCounter::played(Effect effect) const {
    // find() adds no entry, so an effect never played gives 0 and the map stays as it is.
    const auto it = played_.find(effect);
    return it == played_.end() ? 0 : it->second;
}

std::uint64_t surfaceHash(SDL_Surface* s) {
    std::uint64_t h = fnv1a64({});
    if (!s) {
        return h;
    }
    SDL_LockSurface(s);
    const auto rowBytes = static_cast<std::size_t>(s->w) * s->format->BytesPerPixel;
    const auto* pixels = static_cast<const std::uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        // Each row's hash seeds the next. With 3 pixels of 3 bytes, 9 bytes are hashed even where
        // the pitch is 12.
        h = fnv1a64(std::span(pixels + static_cast<std::ptrdiff_t>(y) * s->pitch, rowBytes), h);
    }
    SDL_UnlockSurface(s);
    return h;
}

std::string ReplaySummary::text() const {
    std::string scenes;
    for (const Scene sc : visited) {
        scenes += std::string(scenes.empty() ? "" : " ") + sceneName(sc);
    }
    std::array<char, 512> buf{};
    // Text past 511 characters is cut off. 61005 ms prints as 61.005.
    std::snprintf(buf.data(), buf.size(),
                  "passes: %llu\n"
                  "time played: %llu.%03llu s\n"
                  "scenes visited: %s (%d changes)\n"
                  "final points: %d\n"
                  "final health: %d\n"
                  "final stock: %d\n"
                  "hits taken: %d\n"
                  "umbrellas caught: %d\n"
                  "window hash: %s\n",
                  static_cast<unsigned long long>(passes), static_cast<unsigned long long>(playedMs / 1000),
                  static_cast<unsigned long long>(playedMs % 1000), scenes.c_str(), sceneChanges, points,
                  health, stock, hits, caught, hex64(windowHash).c_str());
    return buf.data();
}

SummaryWatch::SummaryWatch(Game& g, const CueCounter& cues) : g_(g), cues_(cues) {
    // The starting scene counts as visited but not as a change.
    s_.visited.push_back(g.gameState);
}

void PassMarks::take(const Game& g, const CueCounter& cues) {
    scene = g.gameState;
    health = g.player1.health;
    stock = g.player1.umbrellas;
    arms = cues.played(g.sfxArms);
}

int PassMarks::caught(const Game& g, const CueCounter& cues) const {
    // Only a play frame catches. The stock falls by one for each umbrella
    // opened (each plays the arming effect) and rises by one for each caught;
    // a retry in the same pass resets it, and shows as health that rose.
    if (scene != Scene::game || g.player1.health > health) {
        return 0;
    }
    // From a stock of 2, opening one and catching two ends at 3, and 3 - 2 + 1 gives 2.
    const int opened = cues.played(g.sfxArms) - arms;
    return std::max(0, g.player1.umbrellas - stock + opened);
}

void SummaryWatch::before() {
    marks_.take(g_, cues_);
}

void SummaryWatch::after() {
    const Scene now = g_.gameState;
    // Scenes are compared only at the ends of a pass, so one entered and left within it goes
    // unseen.
    if (now != marks_.scene) {
        ++s_.sceneChanges;
        if (std::find(s_.visited.begin(), s_.visited.end(), now) == s_.visited.end()) {
            s_.visited.push_back(now);
        }
    }
    s_.caught += marks_.caught(g_, cues_);
}

ReplaySummary SummaryWatch::summary(std::uint64_t passes, std::uint64_t playedMs) const {
    // Filling a copy leaves the running totals untouched.
    ReplaySummary out = s_;
    out.passes = passes;
    out.playedMs = playedMs;
    out.points = g_.player1.points;
    out.health = g_.player1.health;
    out.stock = g_.player1.umbrellas;
    out.hits = cues_.played(g_.sfxHurt);
    out.windowHash = surfaceHash(g_.screen->surface());
    return out;
}

}  // namespace dw
