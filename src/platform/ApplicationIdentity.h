#pragma once

namespace quonvera {

// The application's reverse-DNS id: the desktop entry's name, the window class, the single-instance
// name on the session bus and the autostart file are all this one name.
inline constexpr const char* kApplicationId = "org.quonvera.Quonvera";
inline constexpr const char* kApplicationName = "Quonvera";

}  // namespace quonvera
