// CAFStringEdit: an edit bound to a string (or to a character buffer of a given size).
#pragma once

#include "framework/dialogs/CAFEdit.h"

class CAFStringEdit : public CAFEdit {
    DECLARE_DYNAMIC(CAFStringEdit)
public:
    CAFStringEdit(CString* boundString, int textLimit = 0);
    // Bound to a buffer of `size` characters (the terminator included).
    CAFStringEdit(char* buffer, int size, int textLimit = 0);

    BOOL DoUpdateData(BOOL save, BOOL silent) override;

protected:
    // "AF_WM_NO_DIALOGSPECIALKEY": a multi-line edit with ES_WANTRETURN keeps Enter.
    afx_msg LRESULT OnNoDialogSpecialKey(WPARAM key, LPARAM answer);

    CString* m_boundString;
    char* m_buffer = nullptr;
    int m_bufferSize = 0;

    DECLARE_MESSAGE_MAP()
};
