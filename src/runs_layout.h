// Where the best-runs screen's picture puts its boards and its sign: the
// generator paints them there and the game writes the runs on them.
#pragma once

inline constexpr int kRunsBoardTop = 56;
inline constexpr int kRunsBoardHeight = 340;
inline constexpr int kRunsBoardWidth = 308;
inline constexpr int kRunsFreeX = 8;
inline constexpr int kRunsDailyX = 324;
// The first row's top and the rows' pitch; ten rows fit on a board.
inline constexpr int kRunsRowTop = kRunsBoardTop + 64;
inline constexpr int kRunsRowPitch = 26;
inline constexpr int kRunsSignX = 190;
inline constexpr int kRunsSignY = 404;
inline constexpr int kRunsSignWidth = 260;
inline constexpr int kRunsSignHeight = 36;
