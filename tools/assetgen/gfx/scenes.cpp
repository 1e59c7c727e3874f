// The five full-window pictures: title, help, pause, game over and the play background.
#include "gfx/art.h"
#include "gfx/font.h"
#include "gfx/scenery.h"
#include "gfx/umbrella.h"

#include <string>
#include <vector>

namespace assetgen::gfx {

Canvas makeTitle() {
    Canvas c = townBackdrop(7, true);
    // The cursor rows stay plain: the blinking drop is drawn there by the game.
    const Keep menu{244, 256, 152, 86};
    const Keep name{60, 50, 520, 140};
    Rng rain(11);
    paintRain(c, rain, 900, {menu, name}, 150);

    // Two walkers under their umbrellas on the pavement.
    c.draw(playerFrame(1, true).scaled(2), 150, kStreetTop + 20 - 2 * 46 - 2);
    c.draw(playerFrame(5, false).scaled(2), 420, kStreetTop + 20 - 2 * 46 + 6);

    // The name, big, with raindrops for the dots on its i's.
    std::string title = "Drizzlewick";
    const int scale = 9;
    const int tw = textWidth(title, scale);
    const int tx = (kW - tw) / 2;
    const int ty = 74;
    std::vector<int> dots;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == 'i') {
            dots.push_back(tx + textWidth(title.substr(0, i), scale) + (i > 0 ? scale : 0));
            title[i] = kDotlessI;
        }
    }
    drawText(c, tx, ty, title, headingText(scale));
    for (const int dx : dots) {
        teardrop(c, dx + 1.5 * scale, ty + 1.0 * scale, scale * 0.85);
    }
    TextStyle sub = bodyText(2);
    sub.top = pal::textDim;
    sub.bottom = pal::textDim;
    drawTextCentred(c, kW / 2, 170, "a walk in the rain", sub);

    roundPanel(c, menu.x, menu.y, menu.w, menu.h, 8, pal::panel, pal::textDim);
    const TextStyle item = bodyText(3);
    drawText(c, 294, 274 + 8 - 10, "START", item);
    drawText(c, 294, 311 + 8 - 10, "HELP", item);

    TextStyle hint = bodyText(2);
    hint.top = pal::textDim;
    hint.bottom = pal::textDim;
    hint.shadow = pal::night;
    const std::string keys = std::string(1, kArrowUp) + std::string(1, kArrowDown) +
                             " choose    Z select    B best runs    Esc quit";
    drawTextCentred(c, kW / 2, 452, keys, hint);
    return c;
}

Canvas makeHelp() {
    Canvas c = townBackdrop(23, false);
    darken(c, withAlpha(pal::night, 120));
    roundPanel(c, 20, 14, 600, 452, 10, pal::panel, pal::textDim);
    drawTextCentred(c, kW / 2, 30, "How to play", headingText(4));

    const TextStyle body = bodyText(2);
    const int textX = 170;
    keyCaps(c, 40, 90,
            {std::string(1, kArrowLeft), std::string(1, kArrowRight), std::string(1, kArrowUp),
             std::string(1, kArrowDown)});
    drawText(c, textX, 95, "walk", body);
    // The controller's buttons stand beside the keys they match.
    const int padX = 420;
    const int stickX = padButton(c, padX, 90, "D-pad");
    drawText(c, stickX + 8, 95, "or stick", body);

    keyCap(c, 40, 136, "Z");
    padButton(c, 66, 136, "A");
    c.draw(playerFrame(0, true), 96, 117);
    drawText(c, textX, 134, "open an umbrella: it keeps", body);
    drawText(c, textX, 154, "the rain off for 4 seconds", body);

    c.draw(pickupFrame(0, 0), 40, 182);
    drawText(c, textX, 190, "Umbrellas: your stock, 6 to start.", body);
    drawText(c, textX, 210, "Each Z uses one.", body);

    c.draw(pickupFrame(1, 1), 40, 236);
    drawText(c, textX, 242, "Catch a falling umbrella to", body);
    drawText(c, textX, 262, "add one to your stock.", body);

    c.draw(dropFrame(0).scaled(2), 40, 290);
    c.draw(splashFrame(1).scaled(2), 84, 290);
    drawText(c, textX, 296, "A drop costs 5 of your 100 health", body);
    drawText(c, textX, 316, "and stuns you for 2 seconds.", body);

    int x = keyCap(c, 40, 354, "X");
    x = padButton(c, x + 4, 354, "Start");
    drawText(c, x + 10, 359, "pause", body);
    x = keyCap(c, 340, 354, "Esc");
    x = padButton(c, x + 4, 354, "Guide");
    drawText(c, x + 10, 359, "quit", body);
    TextStyle note = bodyText(2);
    note.top = pal::textDim;
    note.bottom = pal::textDim;
    drawText(c, 40, 396, "Points come with time: stay dry, walk on!", note);

    TextStyle back = bodyText(2);
    back.top = pal::lampHot;
    back.bottom = pal::lamp;
    drawTextCentred(c, kW / 2, 436, "Press X or B to go back to the title", back);
    return c;
}

Canvas makePause() {
    Canvas c = rainyVeil(41, withAlpha(pal::night, 150), withAlpha(pal::night, 100));
    roundPanel(c, 130, 116, 340, 248, 10, pal::panel, pal::textDim);
    drawTextCentred(c, 300, 138, "PAUSED", headingText(5));
    keyLine(c, 226, 222, "C", "continue");
    keyLine(c, 226, 262, "R", "return to the title");
    keyLine(c, 226, 302, "Esc", "quit");
    // Waiting it out under the umbrella beside the panel.
    c.fillEllipse(514, 337, 34, 5, withAlpha(pal::skyHigh, 200));
    c.ellipseRing(514, 337, 34, 5, withAlpha(pal::rain, 150));
    c.draw(playerFrame(3, true).scaled(2), 482, 254);
    return c;
}

Canvas makeGameOver() {
    Canvas c = rainyVeil(53, withAlpha(pal::skyTop, 220), withAlpha(pal::night, 170));
    // A wet pavement with the lost umbrella blown inside out in a puddle.
    Rng rng(59);
    Canvas street(kW, 80);
    paintStreet(street, rng, 0, {});
    c.copy(street, 0, kH - 80);
    c.fillEllipse(420, 448, 84, 10, withAlpha(pal::skyHigh, 235));
    c.ellipseRing(420, 448, 84, 10, withAlpha(pal::rain, 170));
    Canvas lost(90, 60);
    UmbrellaShape u;
    u.pivotX = 45;
    u.pivotY = 48;
    u.radius = 26;
    u.height = 13;
    u.angle = 3.14159265358979 - 0.35;  // blown over, canopy up like a bowl
    drawShaft(lost, u, 30);
    drawCanopy(lost, u);
    lost.outline(pal::ink);
    c.draw(lost, 372, 398);
    ripples(c, rng, kH - 30, kH - 4, 10);

    TextStyle head = headingText(8);
    head.top = pal::waterLight;
    head.bottom = pal::water;
    drawTextCentred(c, kW / 2, 110, "GAME OVER", head);
    drawTextCentred(c, kW / 2, 204, "Soaked through!", bodyText(2));
    keyLine(c, 280, 262, "Z", "try again");
    keyLine(c, 280, 302, "Esc", "quit");
    return c;
}

// Play happens in front of this: a quiet park and street along the bottom, and no sky
// at all, so the window's sky colour shows and the status lines stay readable.
Canvas makePlayBackground() {
    constexpr int kGround = 344;  // the player starts with its feet about here
    Canvas c(kW, kH);
    Rng rng(31);
    paintSkyline(c, rng,
                 {kGround, 30, 120, pal::cityFar, mix(pal::lamp, pal::cityFar, 0.5),
                  mix(pal::cityFar, pal::cloudDark, 0.25), 0.22, 3});
    // Park trees and a hedge in front of the town.
    for (int x = -10; x < kW + 20; x += rng.range(54, 90)) {
        const double r = rng.range(16, 24);
        const double cy = kGround - 6 - r * 0.9;
        c.fillRect(x - 1, static_cast<int>(cy), 3, static_cast<int>(kGround - cy), pal::grassDark);
        c.fillEllipse(x + 0.5, cy, r, r * 0.85, pal::grassDark);
        c.fillEllipse(x - r * 0.25, cy - r * 0.25, r * 0.6, r * 0.5, pal::grass);
    }
    c.fillRect(0, kGround - 12, kW, 12, pal::grassDark);
    for (int x = 0; x < kW; x += 2) {
        c.vline(x, kGround - 14 - (x % 6 == 0 ? 2 : 0), kGround - 12, pal::grassDark);
    }
    // Railings.
    for (int x = 4; x < kW; x += 10) {
        c.vline(x, kGround - 20, kGround, pal::cityNear);
    }
    c.hline(0, kW - 1, kGround - 17, pal::cityNear);
    c.hline(0, kW - 1, kGround - 3, pal::cityNear);
    const std::vector<int> lamps = {120, 500};
    paintStreet(c, rng, kGround, lamps);
    for (const int lx : lamps) {
        lightPool(c, lx, kGround + 16, 40, 8);
        lampPost(c, lx, kGround + 18, 90);
    }
    ripples(c, rng, kGround + 34, kH - 4, 30);
    return c;
}

}  // namespace assetgen::gfx
