/*
 * Moves text between an edit and a bound CString or character buffer. Each constructor sets one of
 * the two targets, and DoUpdateData copies from the window when saving and to the window
 * otherwise. A registered message also lets the edit answer for the Enter key before the dialog
 * treats it as a command.
 */
#include "framework/dialogs/CAFStringEdit.h"

#include "framework/core/RegisteredMessages.h"
#include "win32/kernel/LStrings.h"

#include <cstring>

namespace {

const UINT wmNoDialogSpecialKey = ::RegisterWindowMessageA(AFMSG_NO_DIALOGSPECIALKEY);

// Returned when the handler has written an answer; 0 leaves the key undecided.
constexpr LRESULT kDecided = 12;

}  // namespace

IMPLEMENT_DYNAMIC(CAFStringEdit, CAFEdit)

BEGIN_MESSAGE_MAP(CAFStringEdit, CAFEdit)
    ON_REGISTERED_MESSAGE(wmNoDialogSpecialKey, &CAFStringEdit::OnNoDialogSpecialKey)
END_MESSAGE_MAP()

CAFStringEdit::CAFStringEdit(CString* boundString, int textLimit) : CAFEdit(textLimit), m_boundString(boundString) {}

CAFStringEdit::CAFStringEdit(char* buffer, int size, int textLimit)
    : CAFEdit(textLimit), m_boundString(nullptr), m_buffer(buffer), m_bufferSize(size)
{
}

BOOL CAFStringEdit::DoUpdateData(BOOL save, BOOL)
{
    if (save) {
        CString text;
        GetWindowText(text);
        // The string wins over the buffer. lstrcpynA counts the terminator in the size, so a
        // buffer of 8 takes at most 7 characters and longer text is cut.
        if (m_boundString) *m_boundString = text;
        else if (m_buffer && m_bufferSize > 0) ::lstrcpynA(m_buffer, text, m_bufferSize);
        return TRUE;
    }
    if (m_boundString) {
        // The window is written only when its text differs, so a refresh with the same value
        // leaves the edit alone.
        if (AFWindowTextDiffers(this, *m_boundString)) SetText(*m_boundString, false);
    } else if (m_buffer && m_bufferSize > 0) {
        if (!m_buffer[0]) {
            if (GetWindowTextLength() > 0) SetText("", false);
        } else {
            // The buffer need not be terminated: read at most its size.
            CString text(m_buffer, static_cast<int>(strnlen(m_buffer, static_cast<size_t>(m_bufferSize))));
            if (AFWindowTextDiffers(this, text)) SetText(text, false);
        }
    }
    return TRUE;
}

LRESULT CAFStringEdit::OnNoDialogSpecialKey(WPARAM key, LPARAM answer)
{
    if (key == VK_RETURN && (GetStyle() & ES_WANTRETURN)) {
        // The answer parameter carries the address of an int and may be null.
        if (answer) *reinterpret_cast<int*>(answer) = 0;
        return kDecided;
    }
    return 0;
}
