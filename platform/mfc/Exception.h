// The framework's exceptions. They are thrown as pointers (throw new ...; catch (CException* e))
// and freed by the catcher with Delete(); the memory exception is a static object that Delete()
// leaves alone.
#pragma once

#include "mfc/Object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    void Delete();
    // The message for the user; FALSE when there is none.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    // Shows the message (or string nMessageID when there is none) in a message box.
    virtual int ReportError(UINT nType = 0 /*MB_OK*/, UINT nMessageID = 0) const;

    BOOL m_bAutoDelete;
};

// An exception whose message is a string id of the framework.
class CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(UINT nResourceID = 0, BOOL bAutoDelete = TRUE) : CException(bAutoDelete), m_nResourceID(nResourceID) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

protected:
    UINT m_nResourceID;
};

class CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE);
};

class CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    CNotSupportedException();
};

class CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CInvalidArgException();
};

class CResourceException : public CSimpleException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException();
};

// The user has been told already (a failed validation): nothing is reported.
class CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException();
    int ReportError(UINT nType = 0, UINT nMessageID = 0) const override;
};

// A failed operation with its HRESULT (E_FAIL for a missing format string, for example).
class COleException : public CException {
    DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(HRESULT sc = E_FAIL) : m_sc(sc) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
    HRESULT m_sc;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowOleException(HRESULT sc);

// The framework's exception macros; the catcher deletes the exception (e->Delete()).
#define TRY try
#define CATCH(class_name, e) catch (class_name * e)
#define AND_CATCH(class_name, e) catch (class_name * e)
#define END_CATCH
#define CATCH_ALL(e) catch (CException * e)
#define AND_CATCH_ALL(e) catch (CException * e)
#define END_CATCH_ALL
#define THROW(e) throw e
#define THROW_LAST() throw
#define DELETE_EXCEPTION(e) \
    do {                    \
        if (e) (e)->Delete(); \
    } while (0)
