/*
 * Writes ANSI debug text to standard error as UTF-8 when the environment asks for it, flushing
 * after each write.
 */
#include "win32/kernel/DebugOutput.h"

#include "win32/kernel/CodePage.h"

#include <cstdio>
#include <cstdlib>

void OutputDebugStringA(LPCSTR text)
{
    const char* on = std::getenv("KORVELIN_DEBUG");
    if (!text || !on || !*on)
        return;
    const std::string utf8 = korvelin::AnsiToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}
