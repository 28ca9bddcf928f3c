/*
 * Wraps the registry calls around one owned key handle. Create and Open obtain a handle and pass
 * it to Attach, which closes the previous one; Detach gives it up and Close releases it. The typed
 * setters go through SetValue and the typed queries through QueryValue, adding their own type and
 * size handling. These calls use the handle held at that moment, so a key has to be opened or
 * attached first.
 */
#include "mfc/RegKey.h"

#include "win32/kernel/LastError.h"

#include <cstring>

// Ownership moves: the source is left without a handle, which is why it is taken by non-const
// reference. Without the self check, Close would destroy the very handle that is to be kept.
CRegKey& CRegKey::operator=(CRegKey& key)
{
    if (&key != this) {
        Close();
        m_hKey = key.Detach();
    }
    return *this;
}

void CRegKey::Attach(HKEY hKey)
{
    Close();
    m_hKey = hKey;
}

HKEY CRegKey::Detach()
{
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
}

// The handle is forgotten even when RegCloseKey fails, so a repeated Close does nothing and
// returns ERROR_SUCCESS.
LONG CRegKey::Close()
{
    LONG result = ERROR_SUCCESS;
    if (m_hKey) {
        result = ::RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
    return result;
}

LONG CRegKey::Create(HKEY hKeyParent, LPCSTR lpszKeyName, LPSTR lpszClass, DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecAttr, LPDWORD lpdwDisposition)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = ::RegCreateKeyExA(hKeyParent, lpszKeyName, 0, lpszClass, dwOptions, samDesired, lpSecAttr, &key, &disposition);
    if (lpdwDisposition) *lpdwDisposition = disposition;
    // The old key is closed after the new one is open, so it may itself be the parent, and a
    // failure leaves it held.
    if (result == ERROR_SUCCESS) Attach(key);
    return result;
}

LONG CRegKey::Open(HKEY hKeyParent, LPCSTR lpszKeyName, REGSAM samDesired)
{
    HKEY key = nullptr;
    LONG result = ::RegOpenKeyExA(hKeyParent, lpszKeyName, 0, samDesired, &key);
    if (result == ERROR_SUCCESS) Attach(key);
    return result;
}

LONG CRegKey::SetStringValue(LPCSTR pszValueName, LPCSTR pszValue, DWORD dwType)
{
    if (!pszValue) return ERROR_INVALID_PARAMETER;
    // The stored size counts the terminator: "abc" takes 4 bytes.
    return SetValue(pszValueName, dwType, pszValue, static_cast<ULONG>(std::strlen(pszValue) + 1));
}

LONG CRegKey::SetDWORDValue(LPCSTR pszValueName, DWORD dwValue)
{
    return SetValue(pszValueName, REG_DWORD, &dwValue, sizeof dwValue);
}

LONG CRegKey::SetBinaryValue(LPCSTR pszValueName, const void* pValue, ULONG nBytes)
{
    return SetValue(pszValueName, REG_BINARY, pValue, nBytes);
}

LONG CRegKey::SetValue(LPCSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes)
{
    return ::RegSetValueExA(m_hKey, pszValueName, 0, dwType, static_cast<const BYTE*>(pValue), nBytes);
}

LONG CRegKey::SetKeyValue(LPCSTR lpszKeyName, LPCSTR lpszValue, LPCSTR lpszValueName)
{
    CRegKey key;
    LONG result = key.Create(m_hKey, lpszKeyName);
    if (result != ERROR_SUCCESS) return result;
    return key.SetStringValue(lpszValueName, lpszValue);
}

LONG CRegKey::QueryValue(LPCSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes)
{
    DWORD size = pnBytes ? *pnBytes : 0;
    LONG result = ::RegQueryValueExA(m_hKey, pszValueName, nullptr, pdwType, static_cast<LPBYTE>(pData), pnBytes ? &size : nullptr);
    // Copied back on failure too, so a caller that gets ERROR_MORE_DATA from the registry can see
    // the size the value needs.
    if (pnBytes) *pnBytes = size;
    return result;
}

LONG CRegKey::QueryStringValue(LPCSTR pszValueName, LPSTR pszValue, ULONG* pnChars)
{
    if (!pnChars) return ERROR_INVALID_PARAMETER;
    ULONG capacity = *pnChars;
    DWORD type = 0;
    ULONG size = capacity;
    LONG result = QueryValue(pszValueName, &type, pszValue, &size);
    if (result == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) result = ERROR_INVALID_DATA;
    if (result == ERROR_SUCCESS && pszValue) {
        // The stored string may lack its terminator: it needs one more character then.
        if (size == 0 || pszValue[size - 1] != '\0') {
            // With the 3 stored bytes "abc" and no terminator, a buffer of 4 gets one at index 3
            // and the size becomes 4; a buffer of 3 has no room for it.
            if (size >= capacity) result = ERROR_MORE_DATA;
            else pszValue[size++] = '\0';
        }
    }
    if (result == ERROR_MORE_DATA && pszValue && capacity) pszValue[0] = '\0';
    *pnChars = size;
    return result;
}

LONG CRegKey::QueryDWORDValue(LPCSTR pszValueName, DWORD& dwValue)
{
    DWORD type = 0, value = 0;
    ULONG size = sizeof value;
    LONG result = QueryValue(pszValueName, &type, &value, &size);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_DWORD || size != sizeof value) return ERROR_INVALID_DATA;
    // Assigned after all checks, so on failure the caller's variable keeps its old value.
    dwValue = value;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(LPCSTR pszValueName, void* pValue, ULONG* pnBytes)
{
    DWORD type = 0;
    LONG result = QueryValue(pszValueName, &type, pValue, pnBytes);
    // The type is checked after the read, so pValue and pnBytes may already have changed when this
    // error is returned.
    if (result == ERROR_SUCCESS && type != REG_BINARY) return ERROR_INVALID_DATA;
    return result;
}
