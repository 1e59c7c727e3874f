// Umbrellas, open and furled, drawn from their geometry so they can swing and tilt.
#pragma once

#include "gfx/canvas.h"

namespace assetgen::gfx {

struct UmbrellaShape {
    double pivotX = 16.0;  // top centre of the canopy, where the shaft comes through
    double pivotY = 1.0;
    double radius = 14.0;  // half the canopy's width
    double height = 10.0;  // from the top to the rib ends
    double angle = 0.0;    // radians, positive leans the top to the right
    int gores = 4;
    double hook = 2.2;  // radius of the handle's curl
};

// A point `dist` pixels down the shaft from the pivot.
Canvas::Pt shaftPoint(const UmbrellaShape& u, double dist);
// Turns the umbrella so that its shaft points at (x, y); returns the distance.
double aimShaft(UmbrellaShape& u, double x, double y);

void drawCanopy(Canvas& c, const UmbrellaShape& u);
// The shaft from the canopy down `length` pixels, ending in a hooked handle.
void drawShaft(Canvas& c, const UmbrellaShape& u, double length);
// A ribbon bow tied round the shaft `dist` pixels below the pivot.
void drawBowOnShaft(Canvas& c, const UmbrellaShape& u, double dist);
// A furled umbrella centred on (cx, cy), `length` long, turned by `angle`.
void drawClosedUmbrella(Canvas& c, double cx, double cy, double angle, double length);

}  // namespace assetgen::gfx
