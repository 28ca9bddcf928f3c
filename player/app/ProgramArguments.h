// The program's arguments as the application reads them.
#pragma once

#include <string>

// The application reads arguments that begin with '/' as switches, as on Windows. An absolute
// host path (what the desktop and the shell hand over) is passed on in its Windows form
// ("C:\...", UTF-8 like the other arguments) instead, so that it stays a file name: one that
// exists, and one with a folder in it (no switch has a '/' inside), so that a missing file is
// reported as missing rather than taken for a switch. Anything else stays as it is.
std::string ProgramArgument(const char* argument);
