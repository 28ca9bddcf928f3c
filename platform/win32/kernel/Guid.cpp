/*
 * Creates random GUIDs and writes them as text; StringFromGUID2 widens what GuidToString produces,
 * so both give the same form.
 */
#include "win32/kernel/Guid.h"

#include <cstdio>
#include <sys/random.h>

namespace korvelin {

std::string GuidToString(const GUID& g)
{
    // The text is 38 characters, 39 with the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

}  // namespace korvelin

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    BYTE b[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so the rest is requested until all 16 are
    // there.
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n <= 0)
            return E_FAIL;
        got += static_cast<size_t>(n);
    }
    guid->Data1 = static_cast<DWORD>(b[0]) << 24 | static_cast<DWORD>(b[1]) << 16 | static_cast<DWORD>(b[2]) << 8 | b[3];
    guid->Data2 = static_cast<WORD>(b[4] << 8 | b[5]);
    // Bytes AB CD become 0xABCD, then 0x0BCD, then 0x4BCD.
    guid->Data3 = static_cast<WORD>(((b[6] << 8 | b[7]) & 0x0FFF) | 0x4000);  // version 4
    std::memcpy(guid->Data4, b + 8, 8);
    // The top two bits become 10: 0xFF turns into 0xBF.
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
    const std::string s = korvelin::GuidToString(guid);
    // `size` counts characters, not bytes; nothing is written when the text does not fit.
    if (!text || size < static_cast<int>(s.size() + 1))
        return 0;
    for (size_t i = 0; i < s.size(); ++i)
        text[i] = static_cast<OLECHAR>(s[i]);
    text[s.size()] = 0;
    return static_cast<int>(s.size() + 1);
}
