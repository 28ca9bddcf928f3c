// The C runtime's fopen family on Windows paths.
//
// Sources of the system that open files with the runtime include this header; it maps fopen onto
// korvelin::OpenFile, which resolves the Windows path (see PathResolve.h) and accepts the Windows
// mode letters. Include it after the standard headers (it includes <cstdio> itself) and call plain
// fopen; std::fopen is not mapped and takes host paths only. _wfopen takes a wide Windows path.
//
// Text mode ("t") reads and writes bytes unchanged: line ends are not translated, so readers of
// text files accept "\r\n" as well as "\n".
#pragma once

#include <cstdio>

namespace korvelin {

// Modes: "r", "w", "a", each with "+" and with "b" or "t"; the Windows-only letters c, n, N, S, R,
// T, D and a ",ccs=..." suffix are accepted and ignored. A missing file opened for reading sets
// errno to ENOENT; memory that runs short for the path or the stream answers null with ENOMEM.
FILE* OpenFile(const char* windowsPath, const char* mode);

}  // namespace korvelin

FILE* _wfopen(const wchar_t* windowsPath, const wchar_t* mode);

#define fopen(path, mode) ::korvelin::OpenFile((path), (mode))
