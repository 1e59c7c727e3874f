// The character, the raindrops, the splashes, the umbrella pickups and the icon.
#include "gfx/art.h"
#include "gfx/umbrella.h"

#include <array>
#include <cmath>
#include <utility>

namespace assetgen::gfx {

namespace {

constexpr int kCellW = 42;
constexpr int kPlainH = 46;
constexpr int kArmedH = 55;
constexpr int kCanopyRise = kArmedH - kPlainH;
// The figure lives in the left 32 columns, where the game's hit box is, and is
// mirrored about their middle so walking left keeps it inside the box.
constexpr int kFigureW = 32;

Rgba legend(char c) {
    switch (c) {
    case 'Y': return pal::coat;
    case 'L': return pal::coatLight;
    case 'y': return pal::coatShade;
    case 'S': return pal::skin;
    case 's': return pal::skinShade;
    case 'k': return pal::cheek;
    case 'E': return pal::ink;
    case 'o': return pal::coatShade;
    case 'H': return rgb(120, 70, 48);
    default: return kClear;
    }
}

// Hood, face and coat of the figure facing right; arms and legs are drawn per pose.
// clang-format off
constexpr std::array<const char*, 23> kBody = {
    "................................",
    "............LLLLLL..............",
    "..........LLYYYYYYYY............",
    ".........LYYYYYYYYYYYY..........",
    "........LYYYYYYYYYYYYYY.........",
    "........LYYYYYYYHHHHHHYY........",
    ".......LYYYYYYYHHHHHHHHHY.......",
    ".......YYYYYYYHSSSSSSSSSY.......",
    ".......YYYYYYYSSSESSSESSY.......",
    ".......yYYYYYYSSSESSSESSY.......",
    ".......yYYYYYYSSkSSSSSkSY.......",
    "........yYYYYYySSSSSSSSy........",
    ".........yyyyyyysssssyy.........",
    "...........yYYYYYYYYYy..........",
    "..........LYYYYYYYYYYYY.........",
    ".........LYYYYYYYYYYoYYy........",
    ".........LYYYYYYYYYYYYYy........",
    ".........LYYYYYYYYYYYYYy........",
    "........LYYYYYYYYYYYoYYYy.......",
    "........LYYYYYYYYYYYYYYYy.......",
    "........LYYYYYYYYYYYYYYYy.......",
    ".......yYYYYYYYYYYYYYYYYYy......",
    ".......yyyyyyyyyyyyyyyyyyy......",
};
// clang-format on

struct Pose {
    double backAnkleX, backAnkleY;    // far leg
    double frontAnkleX, frontAnkleY;  // near leg
    double handX, handY;              // near arm
    int bob;                          // body drop in pixels
};

// Frame 0 is also the standing frame; 1 and 2 swap which leg leads.
constexpr std::array<Pose, 3> kPoses = {{
    {13.5, 28.0, 18.5, 28.0, 16.5, 21.0, 0},
    {10.5, 27.5, 22.0, 27.5, 13.0, 20.5, 1},
    {21.5, 27.5, 11.0, 27.5, 19.5, 20.5, 1},
}};

void drawLeg(Canvas& c, double hipX, double hipY, double ankleX, double ankleY, bool far) {
    const Rgba cloth = far ? mix(pal::trousers, pal::ink, 0.35) : pal::trousers;
    const Rgba bootC = far ? pal::bootShade : pal::boot;
    c.thickLine(hipX, hipY, ankleX, ankleY, 3.2, cloth);
    // A boot: shaft up the shin, foot with its toe forward (to the right).
    c.fillRect(static_cast<int>(ankleX) - 1, static_cast<int>(ankleY) - 3, 4, 4, bootC);
    c.fillRect(static_cast<int>(ankleX) - 1, static_cast<int>(ankleY) + 1, 6, 2, bootC);
    if (!far) {
        c.set(static_cast<int>(ankleX), static_cast<int>(ankleY) - 2, rgb(255, 140, 140));
    }
    c.hline(static_cast<int>(ankleX) - 1, static_cast<int>(ankleX) + 4, static_cast<int>(ankleY) + 2,
            pal::bootShade);
}

Canvas arm(double shoulderX, double shoulderY, double handX, double handY) {
    Canvas a(kFigureW, kArmedH);
    a.thickLine(shoulderX, shoulderY, handX, handY, 3.6, pal::coatShade);
    a.thickLine(shoulderX - 0.6, shoulderY - 0.4, handX - 0.6, handY - 0.4, 1.4, pal::coat);
    a.fillEllipse(handX + 0.2, handY + 1.0, 1.6, 1.6, pal::skin);
    a.outline(pal::ink);
    return a;
}

// The figure facing right on a transparent 32-wide canvas; with the umbrella it
// stands kCanopyRise lower so the canopy fits above it.
Canvas figure(int frame, bool umbrella, int height) {
    const Pose& p = kPoses[static_cast<std::size_t>(frame)];
    const int lift = umbrella ? kCanopyRise : 0;
    const int top = lift + p.bob;
    // Each part gets its own outline so the legs and the arm read apart from the coat.
    Canvas farLeg(kFigureW, height);
    drawLeg(farLeg, 13.0, 22.0 + top, p.backAnkleX, p.backAnkleY + lift, true);
    farLeg.outline(pal::ink);
    Canvas nearLeg(kFigureW, height);
    drawLeg(nearLeg, 18.0, 22.0 + top, p.frontAnkleX, p.frontAnkleY + lift, false);
    nearLeg.outline(pal::ink);
    Canvas body(kFigureW, height);
    for (int y = 0; y < static_cast<int>(kBody.size()); ++y) {
        for (int x = 0; x < kFigureW; ++x) {
            body.set(x, y + top, legend(kBody[static_cast<std::size_t>(y)][x]));
        }
    }
    body.outline(pal::ink);

    Canvas out(kFigureW, height);
    if (!umbrella) {
        out.draw(farLeg, 0, 0);
        out.draw(nearLeg, 0, 0);
        out.draw(body, 0, 0);
        out.draw(arm(15.0, 15.0 + top, p.handX, p.handY + top), 0, 0);
        return out;
    }
    const double handX = 20.5;
    const double handY = 17.0 + top;
    UmbrellaShape u;
    u.hook = 1.4;
    u.pivotX = 16.5;
    u.pivotY = 1.5;
    u.radius = 14.5;
    u.height = 10.0;
    const double reach = aimShaft(u, handX, handY);
    Canvas shaft(kFigureW, height);
    drawShaft(shaft, u, reach + 2.5);
    shaft.outline(pal::ink);
    // The shaft passes behind the head and in front of the coat.
    out.draw(shaft, 0, 0);
    out.draw(farLeg, 0, 0);
    out.draw(nearLeg, 0, 0);
    out.draw(body, 0, 0);
    const int chin = top + 13;
    out.draw(shaft.crop(0, chin, kFigureW, height), 0, chin);
    out.draw(arm(15.0, 15.0 + top, handX - 0.5, handY - 1.0), 0, 0);
    Canvas canopy(kFigureW, height);
    drawCanopy(canopy, u);
    canopy.outline(pal::ink);
    out.draw(canopy, 0, 0);
    return out;
}

// A raindrop: a round belly with a pointed top; frame 1 is stretched and lit differently
// so the two shimmer when they alternate.
Rgba dropPixel(int frame, int x, int y) {
    const double cx = 7.5;
    const double cy = frame == 0 ? 9.6 : 10.2;
    const double r = frame == 0 ? 5.3 : 4.8;
    const double tipY = frame == 0 ? 1.0 : 0.0;
    const double px = x + 0.5;
    const double py = y + 0.5;
    bool inside = false;
    if (py >= cy) {
        inside = (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
    } else if (py >= tipY) {
        const double t = (py - tipY) / (cy - tipY);  // 0 at the tip, 1 at the belly
        const double half = r * std::pow(t, 0.8);
        inside = std::abs(px - cx) <= half + 0.15;
    }
    if (!inside) {
        return kClear;
    }
    // Light from the upper left.
    const double shade = ((px - cx) * 0.7 + (py - cy) * 0.5) / r;
    Rgba c = frame == 0 ? pal::water : mix(pal::water, pal::waterLight, 0.35);
    if (shade > 0.35) {
        c = pal::waterDeep;
    } else if (shade < -0.55) {
        c = pal::waterLight;
    }
    return c;
}

}  // namespace

Canvas playerFrame(int frame, bool umbrella) {
    const int h = umbrella ? kArmedH : kPlainH;
    const bool left = frame >= 3;
    const Canvas fig = figure(frame % 3, umbrella, h);
    Canvas cell(kCellW, h);
    cell.draw(fig, 0, 0, left);
    return cell;
}

Canvas dropFrame(int frame) {
    Canvas c(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            c.set(x, y, dropPixel(frame, x, y));
        }
    }
    c.outline(rgb(34, 60, 132));
    if (frame == 0) {
        c.set(5, 9, pal::glint);
        c.set(5, 10, pal::glint);
        c.set(6, 8, pal::waterLight);
    } else {
        c.set(6, 11, pal::glint);
        c.set(5, 12, pal::waterLight);
        c.set(12, 4, pal::waterLight);  // a sparkle beside the drop
        c.set(12, 3, pal::glint);
        c.set(11, 4, pal::glint);
        c.set(13, 4, pal::glint);
        c.set(12, 5, pal::glint);
    }
    return c;
}

Canvas splashFrame(int frame) {
    // Left halves, mirrored: a crown that rises, spreads and sinks back into a ripple.
    // clang-format off
    static constexpr std::array<std::array<const char*, 16>, 3> kHalves = {{
        {"........", "........", "........", "........", "........", "........",
         "......g.", "...o....", "..olo...", "..olo.o.", "..olwolo", ".owlwwlw",
         ".owwwwww", "..oddddd", "...ooooo", "........"},
        {"........", "........", ".g......", "....g...", "..o.....", ".olo....",
         ".olo..o.", ".olo.olo", ".olo.olo", ".owlolwl", "owlwwlww", "owwwwwww",
         "owwwwwww", ".odddddd", "..oooooo", "........"},
        {"........", "........", "........", "........", ".h......", "........",
         "........", "...h....", "........", "h.......", "........", "...fhfhf",
         ".fh.....", "f.......", ".fh.....", "...fhfhf"},
    }};
    // clang-format on
    Canvas c(16, 16);
    for (int y = 0; y < 16; ++y) {
        const char* half = kHalves[static_cast<std::size_t>(frame)][static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
            Rgba col = kClear;
            switch (half[x]) {
            case 'o': col = rgb(40, 76, 150); break;
            case 'w': col = pal::water; break;
            case 'l': col = pal::waterLight; break;
            case 'd': col = pal::waterDeep; break;
            case 'g': col = pal::glint; break;
            case 'f': col = mix(pal::water, pal::sky, 0.45); break;
            case 'h': col = mix(pal::waterLight, pal::sky, 0.35); break;
            default: break;
            }
            c.set(x, y, col);
            c.set(15 - x, y, col);
        }
    }
    return c;
}

Canvas pickupFrame(int kind, int frame) {
    Canvas c(32, 32);
    if (kind == 0) {
        static constexpr double kWobble[2] = {0.62, 0.52};
        drawClosedUmbrella(c, 15.5, 15.0, kWobble[frame], 29.0);
    } else {
        // A pendulum: out left, through the middle, out right, back through the middle.
        static constexpr double kSwing[4] = {-0.38, 0.0, 0.38, 0.0};
        UmbrellaShape u;
        u.pivotX = 15.0;
        u.pivotY = 3.0;
        u.radius = 13.0;
        u.height = 8.5;
        u.angle = kSwing[frame];
        drawShaft(c, u, 22.0);
        drawCanopy(c, u);
        drawBowOnShaft(c, u, 13.0);
    }
    c.outline(pal::ink);
    // Sparkles say "gift"; they hop between frames.
    static constexpr int kSparkle[4][2] = {{27, 4}, {4, 22}, {26, 24}, {5, 5}};
    const int sx = kSparkle[frame][0];
    const int sy = kSparkle[frame][1];
    c.set(sx, sy, pal::glint);
    c.set(sx - 1, sy, pal::lamp);
    c.set(sx + 1, sy, pal::lamp);
    c.set(sx, sy - 1, pal::lamp);
    c.set(sx, sy + 1, pal::lamp);
    return c;
}

Canvas makePlayerSheet() {
    Canvas sheet(252, 110);
    for (int f = 0; f < 6; ++f) {
        sheet.copy(playerFrame(f, false), (f % 3) * kCellW, (f / 3) * kPlainH);
        sheet.copy(playerFrame(f, true), 126 + (f % 3) * kCellW, (f / 3) * kArmedH);
    }
    sheet.flattenOnKey(kPlayerKey);
    return sheet;
}

Canvas makeDropSheet() {
    Canvas sheet(48, 32);
    sheet.copy(dropFrame(0), 0, 0);
    sheet.copy(dropFrame(1), 16, 0);
    for (int f = 0; f < 3; ++f) {
        sheet.copy(splashFrame(f), 16 * f, 16);
    }
    sheet.flattenOnKey(kDropKey);
    return sheet;
}

Canvas makeItemSheet() {
    Canvas sheet(128, 64);
    for (int f = 0; f < 4; ++f) {
        sheet.copy(pickupFrame(1, f), 32 * f, 0);
    }
    for (int f = 0; f < 2; ++f) {
        sheet.copy(pickupFrame(0, f), 32 * f, 32);
    }
    sheet.flattenOnKey(kItemKey);
    return sheet;
}

Canvas makeIcon() {
    Canvas c(32, 32);
    UmbrellaShape u;
    u.pivotX = 15.0;
    u.pivotY = 9.0;
    u.radius = 14.0;
    u.height = 10.0;
    drawShaft(c, u, 18.5);
    drawCanopy(c, u);
    c.outline(pal::ink);
    // Raindrops about to bounce off it.
    static constexpr std::array<const char*, 8> kMiniDrop = {"...o...", "..olo..", ".olwwo.", ".olwwo.",
                                                             "olwwwdo", "owwwddo", ".odddo.", "..ooo.."};
    for (const auto& [dx, dy] : {std::pair{22, 0}, {4, 1}}) {
        for (int y = 0; y < static_cast<int>(kMiniDrop.size()); ++y) {
            for (int x = 0; x < 7; ++x) {
                const char m = kMiniDrop[static_cast<std::size_t>(y)][x];
                const Rgba col = m == 'o'   ? rgb(34, 60, 132)
                                 : m == 'l' ? pal::waterLight
                                 : m == 'w' ? pal::water
                                 : m == 'd' ? pal::waterDeep
                                            : kClear;
                if (col.a != 0) {
                    c.set(dx + x, dy + y, col);
                }
            }
        }
    }
    return c;
}

}  // namespace assetgen::gfx
