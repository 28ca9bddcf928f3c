/*
 * Tells absolute host paths from switches by their form first, then by a disk lookup.
 */
#include "player/app/ProgramArguments.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/PathResolve.h"

#include <cstring>
#include <filesystem>

std::string ProgramArgument(const char* argument)
{
    std::error_code error;
    // "/tmp/a" passes on its second slash without touching the disk; "/a" must exist, and a lookup
    // error counts as absent.
    if (argument[0] == '/' && (std::strchr(argument + 1, '/') || std::filesystem::exists(argument, error)))
        return korvelin::AnsiToUtf8(korvelin::WindowsPathOf(argument));
    return argument;
}
