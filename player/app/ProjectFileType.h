// The shell registration of the project file type (".qrb" as "qrb_file", opened by the player).
#pragma once

// Writes the registration under HKEY_CLASSES_ROOT for the executable at `programPath`: always when
// `force` is set, otherwise only when the type key "qrb_file" does not open for reading and
// writing, or is ours without its open command (a start that memory ran short for wrote it in
// part; the open command is written last). A type key left as it is has the desktop's files of
// the registration written where they are missing or differ. Nothing is written when ".qrb" cannot
// be created. True when all of it was written; nothing is thrown.
bool RegisterProjectFileType(bool force, const char* programPath);
