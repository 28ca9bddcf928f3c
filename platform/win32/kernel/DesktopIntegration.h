// The desktop's side of a file-type registration.
//
// When the system registers a file type under HKEY_CLASSES_ROOT (an extension key naming a type,
// the type's description, "shell\open\command" and "DefaultIcon"), the registry hands the type
// here, and the freedesktop equivalents are written in the user's data folder:
//   - mime/packages/korvelin-<type>.xml: a MIME type "application/x-<type>" with the description as
//     its comment and one glob per extension (globs match without case);
//   - applications/korvelin-<type>.desktop: a hidden application entry that opens such files with
//     the registered command ("%1" becomes "%f"; the program's Windows path becomes its host path);
//     its icon is set when DefaultIcon names an image file (PNG, SVG or XPM), or, when it names
//     the running program, from the program's first icon group (its largest PNG picture is
//     installed as icons/hicolor/<n>x<n>/apps/korvelin-<type>.png); the entry is named after the
//     program, or by its display name when the open command runs the running program;
// then update-mime-database and update-desktop-database refresh the desktop's caches when they are
// installed (found on PATH). Files are rewritten, and the tools run, only when something changed.
#pragma once

#include <string>
#include <vector>

namespace korvelin {

struct FileTypeRegistration {
    std::string typeName;                 // the type key's name, e.g. "qrb_file" (cp1252)
    std::string description;              // the type key's default value
    std::vector<std::string> extensions;  // extension keys naming the type, e.g. ".qrb"
    std::string openCommand;              // "shell\open\command" default value
    std::string defaultIcon;              // "DefaultIcon" default value: a path, optionally ",index"
};

// "application/x-" and the type name in lower case, with characters outside [a-z0-9+.-] as '-'.
std::string MimeTypeFor(const std::string& typeName);

// The desktop entry's Exec value for a Windows open command.
std::string DesktopExecFor(const std::string& openCommand);

// The name under which the desktop shows the running program (its product name); empty: the
// program file's name.
void SetProgramDisplayName(const std::string& name);

// Writes (or refreshes) the MIME package and desktop entry of a type. False when a file could not
// be written or memory ran short (each file is then as it was or wholly new); a type without
// extensions or without an open command writes nothing and is true.
bool WriteDesktopFileType(const FileTypeRegistration& type);

}  // namespace korvelin
