// CArchiveException: a failed archive operation (reading past the end, wrong direction ...).
#pragma once

#include "mfc/Exception.h"
#include "mfc/StringT.h"

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    // GetErrorMessage adds these values to AFX_IDP_ARCH_NONE and checks the range none to
    // badSchema, so their order must match the string ids and a new last cause needs that check
    // changed.
    enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);
