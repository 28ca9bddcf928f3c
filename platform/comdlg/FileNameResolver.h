// What the file dialog does with the name the user typed (or chose) when OK is pressed: go into
// a folder, take a typed pattern as the filter, or accept a file after the existence checks the
// flags ask for and with the default extension added. Messages are for the user, in the
// dialog's language.
#pragma once

#include "win32/kernel/Types.h"

#include <string>

namespace korvelin::comdlg {

struct NameRequest {
    std::string folder;           // the folder the dialog shows
    std::string typed;            // the name field's text
    bool save = false;
    DWORD flags = 0;              // OFN_ flags
    bool hasDefaultExtension = false;
    std::string defaultExtension; // lpstrDefExt without leading dots; empty: the filter's
    std::string filterExtension;  // of the filter in use (FilterExtension)
};

enum class NameAction {
    None,          // nothing typed
    Navigate,      // show the folder `path`
    Filter,        // list `path` with the patterns `pattern`
    Accept,        // the file `path` is chosen
    AskOverwrite,  // `path` exists: ask with `message`, accept on yes
    Reject,        // tell the user `message`; the dialog stays
};

struct NameResult {
    NameAction action = NameAction::None;
    std::string path;
    std::string pattern;
    std::string message;
};

NameResult ResolveName(const NameRequest& request);

}  // namespace korvelin::comdlg
