// GUID creation and formatting.
#pragma once

#include "win32/kernel/Types.h"

#include <string>

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;

// A random (version 4) GUID from the system's random source.
HRESULT CoCreateGuid(GUID* guid);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal) and answers the
// characters written including the terminator (39), or 0 when the buffer is smaller.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);

namespace korvelin {

// The same text as StringFromGUID2, narrow.
std::string GuidToString(const GUID& guid);

}  // namespace korvelin
