/*
 * Picks the X11 or the headless backend from two environment variables and installs it. The
 * decision depends on nothing but the strings passed in, while the installing step reads the
 * environment, stops at an unknown name and reports a failed install instead of trying the other
 * backend.
 */
#include "win32/backend/select/BackendSelection.h"

#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/backend/x11/X11Backend.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace korvelin::backend {

std::optional<BackendKind> ChooseBackend(const char* setting, const char* display, std::string* error)
{
    // An empty value counts as unset. Names are compared exactly, so "X11" is an error.
    if (setting && *setting) {
        if (std::strcmp(setting, "headless") == 0) return BackendKind::Headless;
        if (std::strcmp(setting, "x11") == 0) return BackendKind::X11;
        if (error) *error = std::string("KORVELIN_BACKEND names no backend: \"") + setting + "\" (use headless or x11)";
        return std::nullopt;
    }
    return display && *display ? BackendKind::X11 : BackendKind::Headless;
}

bool InstallBackend(std::string* error)
{
    const char* display = std::getenv("DISPLAY");
    std::optional<BackendKind> kind = ChooseBackend(std::getenv("KORVELIN_BACKEND"), display, error);
    if (!kind) return false;
    if (*kind == BackendKind::Headless) {
        if (headless::Install()) return true;
        if (error) *error = "out of memory";  // fits a string's own room
        return false;
    }
    if (x11::Install()) return true;
    // `display` is null when KORVELIN_BACKEND asks for x11 while DISPLAY is unset, and a null
    // pointer must not be appended to a std::string.
    if (error) {
        try {
            *error = std::string("cannot open the X display \"") + (display ? display : "") + "\"";
        } catch (const std::bad_alloc&) {
            // without memory for the display's name the reason stays unsaid
        }
    }
    return false;
}

}  // namespace korvelin::backend
