// The shell registration of the project file type (".qrb" as "qrb_file", opened by the player).
#pragma once

// Writes the registration under HKEY_CLASSES_ROOT for the executable at `programPath`: always when
// `force` is set, otherwise only when the type key "qrb_file" does not open for reading and
// writing. Nothing is written when ".qrb" cannot be created. True when it was written.
bool RegisterProjectFileType(bool force, const char* programPath);
