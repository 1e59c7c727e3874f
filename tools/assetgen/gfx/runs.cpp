// The best-runs screen's picture: the town by night behind two boards, one
// for free play and one for today's rain, and a lit sign that starts the rain.
// The rows are left empty: the game writes the runs on them.
#include "gfx/art.h"
#include "gfx/font.h"
#include "gfx/scenery.h"
#include "runs_layout.h"

#include <string>

namespace assetgen::gfx {

namespace {

// A board the rows are written on; its caption is baked in, above a rule.
void board(Canvas& c, int x, const std::string& caption) {
    // The town shows faintly through, as through a wet window.
    roundPanel(c, x, kRunsBoardTop, kRunsBoardWidth, kRunsBoardHeight, 8, withAlpha(pal::panel, 220),
               pal::textDim);
    TextStyle head = bodyText(2);
    head.top = pal::lampHot;
    head.bottom = pal::lamp;
    drawText(c, x + 12, kRunsBoardTop + 10, caption, head);
    c.hline(x + 8, x + kRunsBoardWidth - 9, kRunsBoardTop + 32, withAlpha(pal::textDim, 140));
}

}  // namespace

Canvas makeRuns() {
    Canvas c = townBackdrop(67, true);
    darken(c, withAlpha(pal::night, 150));
    Rng rain(71);
    paintRain(c, rain, 500, {{0, kRunsBoardTop, kW, kH - kRunsBoardTop}}, 120);

    // The heading, with a drop on either side.
    const std::string heading = "Best runs";
    const int hw = textWidth(heading, 4);
    drawTextCentred(c, kW / 2, 12, heading, headingText(4));
    teardrop(c, (kW - hw) / 2.0 - 22, 34, 7);
    teardrop(c, (kW + hw) / 2.0 + 22, 34, 7);

    board(c, kRunsFreeX, "Free play");
    board(c, kRunsDailyX, "Today's rain");

    // The sign that starts today's rain; the game lights it when chosen.
    roundPanel(c, kRunsSignX, kRunsSignY, kRunsSignWidth, kRunsSignHeight, 8, pal::panel, pal::lampDim);
    TextStyle sign = bodyText(2);
    sign.top = pal::lampHot;
    sign.bottom = pal::lamp;
    drawTextCentred(c, kW / 2, kRunsSignY + 9, "Play today's rain", sign);

    TextStyle hint = bodyText(2);
    hint.top = pal::textDim;
    hint.bottom = pal::textDim;
    hint.shadow = pal::night;
    const std::string keys =
        std::string(1, kArrowUp) + std::string(1, kArrowDown) + " choose    Z watch or play    X back";
    drawTextCentred(c, kW / 2, 456, keys, hint);
    return c;
}

}  // namespace assetgen::gfx
