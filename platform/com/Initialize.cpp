/*
 * Counts, per thread, the CoInitialize calls not yet matched by CoUninitialize.
 */
#include "com/Initialize.h"

namespace {

thread_local int initCount = 0;

}  // namespace

HRESULT CoInitialize(LPVOID)
{
    return initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (initCount > 0) --initCount;
}
