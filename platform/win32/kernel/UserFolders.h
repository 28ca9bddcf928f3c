// The user's folders as the freedesktop base-directory rules name them. Read from the environment
// at every call, so that a changed HOME or XDG_* variable takes effect at once.
#pragma once

#include <string>

namespace korvelin {

// $HOME, or the password database's home folder.
std::string HomeFolder();
// $XDG_CONFIG_HOME (when absolute), else ~/.config.
std::string ConfigFolder();
// $XDG_DATA_HOME (when absolute), else ~/.local/share.
std::string DataFolder();
// The program's own configuration folder: ConfigFolder()/korvelin. Not created here.
std::string ProgramConfigFolder();

}  // namespace korvelin
