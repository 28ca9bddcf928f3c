/*
 * Finds texts by numeric id, either in a module's string resources or in a table built into the
 * program. The two lookups do not call each other, so falling back from a missing resource to a
 * built-in text is up to the caller. Neither keeps any state that changes between calls.
 */
#include "mfc/FrameworkStrings.h"

#include "mfc/AfxDefs.h"
#include "win32/kernel/Resources.h"

#include <vector>

namespace korvelin::mfc {

// The text is cleared first, so every FALSE return leaves it empty rather than holding an earlier
// string.
BOOL LoadResourceString(HINSTANCE hInstance, UINT nID, std::string& text)
{
    text.clear();
    // LoadStringA cuts a long string to the buffer: grow until the whole string fits.
    for (int size = 256; size <= (1 << 20); size *= 4) {
        std::vector<char> buffer(static_cast<size_t>(size));
        // A missing string and an empty one both give no characters here and end the search at
        // once, since a larger buffer could not help.
        int n = LoadStringA(hInstance, nID, buffer.data(), size);
        if (n <= 0) return FALSE;
        // A result that fills the buffer up to the terminator may have been cut, so it is not
        // accepted. For example, 254 characters are taken from the 256-byte buffer, but 255 cause
        // another try with 1024 bytes, even if the string was in fact complete.
        if (n < size - 1) {
            text.assign(buffer.data(), static_cast<size_t>(n));
            return TRUE;
        }
    }
    // Reached after seven tries, from 256 bytes to 1 MB, when the string filled even the last
    // buffer. No shortened text is handed out.
    return FALSE;
}

// The pointer is to a string literal: it stays valid for the whole run and must not be freed.
// Markers such as %1 and %2 are returned as they stand, for the caller to fill in.
const char* FrameworkString(UINT nID)
{
    struct Entry {
        UINT id;
        const char* text;
    };
    static const Entry entries[] = {
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {AFX_IDS_ALLFILTER, "All Files (*.*)"},
        {AFX_IDP_INTERNAL_FAILURE, "An unsupported operation was attempted."},
        {AFX_IDP_COMMAND_FAILURE, "Command failed."},
        {AFX_IDP_FAILED_MEMORY_ALLOC, "Insufficient memory to perform operation."},
        {AFX_IDP_PARSE_INT, "Please enter an integer."},
        {AFX_IDP_PARSE_REAL, "Please enter a number."},
        {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
        {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
        {AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters."},
        {AFX_IDP_PARSE_RADIO_BUTTON, "Please select a button."},
        {AFX_IDP_PARSE_BYTE, "Please enter an integer between 0 and 255."},
        {AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
        {AFX_IDP_FAILED_INVALID_PATH, "The file name is not valid."},
        {AFX_IDP_NO_ERROR_AVAILABLE, "No error message is available."},
        {AFX_IDP_FILE_NONE, "No error occurred."},
        {AFX_IDP_FILE_GENERIC, "An unknown error occurred while accessing %1."},
        {AFX_IDP_FILE_NOT_FOUND, "%1 was not found."},
        {AFX_IDP_FILE_BAD_PATH, "%1 contains an invalid path."},
        {AFX_IDP_FILE_TOO_MANY_OPEN, "%1 could not be opened because there are too many open files."},
        {AFX_IDP_FILE_ACCESS_DENIED, "Access to %1 was denied."},
        {AFX_IDP_FILE_INVALID_FILE, "An invalid file handle was associated with %1."},
        {AFX_IDP_FILE_REMOVE_CURRENT, "%1 could not be removed because it is the current directory."},
        {AFX_IDP_FILE_DIR_FULL, "%1 could not be created because the directory is full."},
        {AFX_IDP_FILE_BAD_SEEK, "Seek failed on %1."},
        {AFX_IDP_FILE_HARD_IO, "A hardware I/O error was reported while accessing %1."},
        {AFX_IDP_FILE_SHARING, "A sharing violation occurred while accessing %1."},
        {AFX_IDP_FILE_LOCKING, "A locking violation occurred while accessing %1."},
        {AFX_IDP_FILE_DISKFULL, "Disk full while accessing %1."},
        {AFX_IDP_FILE_EOF, "An attempt was made to access %1 past its end."},
        {AFX_IDP_ARCH_NONE, "No error occurred."},
        {AFX_IDP_ARCH_GENERIC, "An unknown error occurred while accessing %1."},
        {AFX_IDP_ARCH_READONLY, "An attempt was made to write to the reading %1."},
        {AFX_IDP_ARCH_ENDOFFILE, "An attempt was made to access %1 past its end."},
        {AFX_IDP_ARCH_WRITEONLY, "An attempt was made to read from the writing %1."},
        {AFX_IDP_ARCH_BADINDEX, "%1 has a bad format."},
        {AFX_IDP_ARCH_BADCLASS, "%1 contained an unexpected object."},
        {AFX_IDP_ARCH_BADSCHEMA, "%1 contains an incorrect schema."},
    };
    for (const Entry& e : entries)
        if (e.id == nID) return e.text;
    // An id outside the table is an ordinary outcome, so callers must test for null before using
    // the text.
    return nullptr;
}

}  // namespace korvelin::mfc
