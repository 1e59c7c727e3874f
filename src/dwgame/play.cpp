#include "play.h"

#include "game.h"
#include "scenes.h"
#include "spawner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace dw {

Box Box::inflate(int dx, int dy) const {
    return {x - dx / 2, y - dy / 2, w + dx, h + dy};
}

bool Box::overlaps(const Box& o) const {
    const int left = std::max(x, o.x);
    const int right = std::min(x + w, o.x + o.w);
    const int top = std::max(y, o.y);
    const int bottom = std::min(y + h, o.y + o.h);
    return right > left && bottom > top;
}

Box playerBox(const Game& g) {
    return {wrap(g.player1.xpos, WIDTH), wrap(g.player1.ypos, HEIGHT), Player::boxSize, Player::boxSize};
}

Box entityBox(double xpos, double ypos, int size) {
    // Rain keeps falling below the window for as long as play goes on; the
    // clamp in toPixel keeps the cut defined and the box far out of reach.
    return {toPixel(xpos), toPixel(ypos), size, size};
}

namespace {

std::string statusText(const std::string& text, double num) {
    // Only whole values reach here (health, points, the stock); the clamp
    // keeps the cut defined all the same.
    const double whole = std::clamp(std::trunc(num), -1e15, 1e15);
    return text + ": " + std::to_string(static_cast<long long>(whole));
}

Image renderStatus(Game& g, const std::string& line) {
    // Solid rendering: one colour and a key, no anti-aliasing.
    SurfacePtr surface(TTF_RenderText_Solid(g.myfont.get(), line.c_str(), SDL_Color{0, 0, 0, 255}));
    return Image(std::move(surface), "hud:" + line);
}

}  // namespace

Image hud(Game& g, const std::string& text, double num) {
    return renderStatus(g, statusText(text, num));
}

const Image& statusLine(Game& g, std::size_t line, const std::string& text, double num) {
    return g.screen->statusLine(line, statusText(text, num),
                                [&g](const std::string& shown) { return renderStatus(g, shown); });
}

bool scoresPoint(std::uint64_t ticks, std::uint64_t init_time) {
    // (d × FPS / 10) mod SFPS = 0 in real numbers, i.e. d × FPS is a whole
    // multiple of 10 × SFPS: with 30 and 10, every d that ends in 0.
    const auto d = static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(init_time);
    constexpr std::int64_t every = std::int64_t{10} * SFPS;
    return (d * FPS) % every == 0;
}

void dropCollisions(Game& g) {
    Player& p = g.player1;
    const Box target = playerBox(g).inflate(-10, -10);
    for (RainEntity& e : g.drops) {
        const Drop* d = std::get_if<Drop>(&e);
        if (!d || !entityBox(d->xpos, d->ypos, Drop::boxSize).overlaps(target)) {
            continue;
        }
        // One hit per stun: later drops of the same frame find isHit set.
        if (p.isHit == 0 && p.isArmed == 0) {
            p.health -= d->dmg;
            p.isHit = 1;
            g.mixer.playEffect(g.sfxHurt);
            g.timeWhenHit = g.now();
        }
        if (p.isArmed == 1) {
            const double x = d->xpos;
            const double y = d->ypos - 11;
            e = Scatter(g, x, y);
        }
    }
}

void playFrame(Game& g) {
    // 1. Death; the rest of the frame still runs.
    if (g.player1.health <= 0) {
        death(g);
    }
    // 2.
    g.screen->draw(g.bg1, 0, 0);
    // 3. The status lines show this frame's values before its hits and catches.
    g.screen->draw(statusLine(g, 0, "Health", g.player1.health), 0, 0);
    // 4.
    if (scoresPoint(g.ticks(), g.init_time)) {
        g.player1.points += 1;
    }
    // 5.
    g.screen->draw(statusLine(g, 1, "Points", g.player1.points), 0, 16);
    // 6.
    g.screen->draw(statusLine(g, 2, "Umbrellas", g.player1.umbrellas), 0, 32);
    // 7-9. The stun ends before the drawing, the umbrella after it.
    stunExpiry(g);
    drawPlayer(g);
    armingExpiry(g);
    // 10. Spawn and pickups come in this order so that their seeds and draws
    // follow one another the same way every frame.
    spawnDrops(g);
    // 11.
    updatePickups(g);
    // 12. A pause lets the frame run to its end.
    g.keys = g.input.keyboard();
    if (g.keys[Key::X]) {
        pause(g);
    }
    // 13. The hit boxes use the position after this move, so they lead the
    // picture drawn above by one step.
    movePlayer(g);
    // 14.
    dropCollisions(g);
    // 15.
    catchPickups(g);
    // 16. A drop made this frame was tested at its start place and now makes
    // its first move before it is first drawn.
    for (RainEntity& e : g.drops) {
        moveEntity(g, e);
        renderEntity(g, e);
    }
}

}  // namespace dw
