/*
 * Works out the user's home, configuration and data folders as strings, falling back to fixed
 * places below the home folder; it doesn't check that they exist.
 */
#include "win32/kernel/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace korvelin {

namespace {

std::string absoluteEnv(const char* name)
{
    const char* v = std::getenv(name);
    // Unset, empty and relative values all come back empty, which selects the caller's fallback.
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

}  // namespace

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    // Last resort, so callers can still append a subfolder.
    return "/";
}

std::string ConfigFolder()
{
    std::string v = absoluteEnv("XDG_CONFIG_HOME");
    return v.empty() ? HomeFolder() + "/.config" : v;
}

std::string DataFolder()
{
    std::string v = absoluteEnv("XDG_DATA_HOME");
    return v.empty() ? HomeFolder() + "/.local/share" : v;
}

std::string ProgramConfigFolder() { return ConfigFolder() + "/korvelin"; }

}  // namespace korvelin
