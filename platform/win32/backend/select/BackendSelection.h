// Choosing the window layer's backend when a program starts.
//
// KORVELIN_BACKEND=headless|x11 chooses; without it the X11 backend is used when DISPLAY is set,
// else the headless one (off-screen runs).
#pragma once

#include <optional>
#include <string>

namespace korvelin::backend {

enum class BackendKind { Headless, X11 };

// The rule above for these environment values (null for unset); nothing, with the reason in
// `error`, for a value that names no backend.
std::optional<BackendKind> ChooseBackend(const char* setting, const char* display, std::string* error = nullptr);

// Chooses from the environment and installs the backend. False, with the reason in `error`,
// for an unknown choice or an X display that cannot be opened; the window layer then keeps the
// backend it had.
bool InstallBackend(std::string* error = nullptr);

}  // namespace korvelin::backend
