/*
 * Copies a string into a buffer of fixed size; a null source gives an empty string.
 */
#include "win32/kernel/LStrings.h"

LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int length)
{
    if (!destination || length <= 0)
        return destination;
    int i = 0;
    if (source)
        for (; i < length - 1 && source[i]; ++i)
            destination[i] = source[i];
    destination[i] = 0;
    return destination;
}
