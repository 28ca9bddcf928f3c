// CRegKey: an open registry key that closes itself. Every operation answers the registry's error
// code (ERROR_SUCCESS on success).
#pragma once

#include "win32/kernel/Registry.h"

class CRegKey {
public:
    CRegKey() : m_hKey(nullptr) {}
    explicit CRegKey(HKEY hKey) : m_hKey(hKey) {}
    CRegKey(CRegKey& key) : m_hKey(key.Detach()) {}
    CRegKey& operator=(CRegKey& key);
    ~CRegKey() { Close(); }

    operator HKEY() const { return m_hKey; }

    void Attach(HKEY hKey);
    HKEY Detach();
    LONG Close();

    // Creates the key (or opens an existing one) below hKeyParent, closing the one held before.
    LONG Create(HKEY hKeyParent, LPCSTR lpszKeyName, LPSTR lpszClass = nullptr, DWORD dwOptions = REG_OPTION_NON_VOLATILE,
                REGSAM samDesired = KEY_READ | KEY_WRITE, LPSECURITY_ATTRIBUTES lpSecAttr = nullptr,
                LPDWORD lpdwDisposition = nullptr);
    // The same with the key class given as the number REG_NONE (no class).
    LONG Create(HKEY hKeyParent, LPCSTR lpszKeyName, DWORD dwClassNone, DWORD dwOptions, REGSAM samDesired = KEY_READ | KEY_WRITE,
                LPSECURITY_ATTRIBUTES lpSecAttr = nullptr, LPDWORD lpdwDisposition = nullptr)
    {
        (void)dwClassNone;
        return Create(hKeyParent, lpszKeyName, static_cast<LPSTR>(nullptr), dwOptions, samDesired, lpSecAttr, lpdwDisposition);
    }
    LONG Open(HKEY hKeyParent, LPCSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE);

    LONG SetStringValue(LPCSTR pszValueName, LPCSTR pszValue, DWORD dwType = REG_SZ);
    LONG SetDWORDValue(LPCSTR pszValueName, DWORD dwValue);
    LONG SetBinaryValue(LPCSTR pszValueName, const void* pValue, ULONG nBytes);
    LONG SetValue(LPCSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes);
    // Sets a string value of the subkey lpszKeyName (created when missing).
    LONG SetKeyValue(LPCSTR lpszKeyName, LPCSTR lpszValue, LPCSTR lpszValueName = nullptr);

    // pnChars: in, the buffer's size in characters; out, the characters with the terminator.
    // ERROR_MORE_DATA when the buffer is too small (it then holds an empty string).
    LONG QueryStringValue(LPCSTR pszValueName, LPSTR pszValue, ULONG* pnChars);
    LONG QueryDWORDValue(LPCSTR pszValueName, DWORD& dwValue);
    LONG QueryBinaryValue(LPCSTR pszValueName, void* pValue, ULONG* pnBytes);
    LONG QueryValue(LPCSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes);

    HKEY m_hKey;
};
