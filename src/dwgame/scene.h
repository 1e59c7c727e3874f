#pragma once

#include <array>

namespace dw {

// The scenes, and "none" for a fade marker that names no scene.
enum class Scene { none, splash, help, game, paused, gameOver };

// The order in which the fades are applied.
inline constexpr std::array<Scene, 5> states{Scene::splash, Scene::help, Scene::game, Scene::paused,
                                             Scene::gameOver};

enum class Track { none, titletheme, gametheme1, dedtheme };

const char* sceneName(Scene s);

}  // namespace dw
