#pragma once

namespace dw {

inline constexpr int WIDTH = 640;
inline constexpr int HEIGHT = 480;
inline constexpr int FPS = 30;
inline constexpr int SFPS = 10;
inline constexpr double initdropFPS = 16;
inline constexpr int MAXDROPS = 256;
inline constexpr int STARTX = 300;
inline constexpr int STARTY = 320;
inline constexpr double HITSTUN = 2;
inline constexpr double ARMSTIME = 4;

// The clock period of the animation tick.
inline constexpr int ANIMTICK = FPS / SFPS;

}  // namespace dw
