/*
 * Keeps a fixed number of file names, newest first, and copies them to and from numbered entries
 * of the application's profile. The constructor sets the number of slots and the other methods
 * preserve it, with empty strings in unused slots. ReadList overwrites the slots, so names added
 * before it are lost unless WriteList ran first.
 */
#include "mfc/RecentFileList.h"

#include "mfc/WinApp.h"

CRecentFileList::CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_nStart(nStart), m_nMaxDisplayLength(nMaxDispLen), m_arrNames(static_cast<size_t>(nSize > 0 ? nSize : 0)),
      m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat)
{
}

void CRecentFileList::Add(LPCSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || m_arrNames.empty()) return;
    // Without a match the last slot is the one given up. With a, b, c in the list, adding d gives
    // d, a, b, while adding B stops at index 1 and gives B, a, c.
    size_t at = m_arrNames.size() - 1;
    for (size_t i = 0; i < m_arrNames.size(); ++i)
        if (m_arrNames[i].CompareNoCase(lpszPathName) == 0) {
            at = i;
            break;
        }
    for (size_t i = at; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
    m_arrNames[0] = lpszPathName;
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize()) return;
    m_arrNames.erase(m_arrNames.begin() + nIndex);
    // Makes up for the erased slot, so the list keeps its size.
    m_arrNames.emplace_back();
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (size_t i = 0; i < m_arrNames.size(); ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, static_cast<int>(i + 1));
        m_arrNames[i] = app->GetProfileString(m_strSectionName, entry, "");
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (size_t i = 0; i < m_arrNames.size(); ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, static_cast<int>(i + 1));
        // Empty entries are taken out, so that the file keeps only names.
        app->WriteProfileString(m_strSectionName, entry, m_arrNames[i].IsEmpty() ? nullptr : static_cast<LPCSTR>(m_arrNames[i]));
    }
}
