// CRecentFileList: the most recently used files, kept in the application's profile.
#pragma once

#include "mfc/StringT.h"

#include <vector>

class CRecentFileList {
public:
    // Entries are stored as lpszEntryFormat % (1-based index) in lpszSection.
    CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen = 0);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return static_cast<int>(m_arrNames.size()); }
    CString& operator[](int nIndex) { return m_arrNames.at(static_cast<size_t>(nIndex)); }
    // Puts the file first; a name already in the list (without regard to case) moves there.
    virtual void Add(LPCSTR lpszPathName);
    virtual void Remove(int nIndex);
    virtual void ReadList();
    virtual void WriteList();

    UINT m_nStart;
    int m_nMaxDisplayLength;

protected:
    std::vector<CString> m_arrNames;  // the entries, empty ones included, first is newest
    CString m_strSectionName;
    CString m_strEntryFormat;
};
