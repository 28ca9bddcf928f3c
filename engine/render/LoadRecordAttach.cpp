/*
 * Links a part to its load record, frees the loaded bytes, then notifies the hook.
 */
#include "engine/render/LoadRecordAttach.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/LoadedPart_.h"

void AttachLoadRecord(LoadRecord* record, LoadedPart_* part)
{
    if (!record || !part)
        return;
    part->m_record = record;
    // Copied first, so the notification doesn't read the record after FreeLoadedData has handled
    // it.
    Loader_* loader = record->loader;
    const int32_t type = record->type;
    const char* location = record->location;
    void* word = record->loaderWord;
    FreeLoadedData(record, part);
    if (g_pAllGlobals && g_pAllGlobals->m_loadNotification)
        g_pAllGlobals->m_loadNotification(loader, type, location, word, part);
}
