#include "engine/core/ReleaseCache.h"

#include "engine/core/AllLoaders_.h"
#include "engine/core/LoadedPart_.h"

#include <algorithm>
#include <new>

namespace {

uint32_t DataSize(const LoadedPart_* part)
{
    return part->m_record ? part->m_record->size : 0;
}

}  // namespace

void ReleaseCache::UnloadPart(LoadedPart_* part)
{
    if (m_registry && part->m_record)
        m_registry->Unload(part->m_record);
    else
        delete part;
}

void ReleaseCache::Add(LoadedPart_* part)
{
    if (!m_enabled || !part)
        return;
    const uint32_t size = DataSize(part);
    // Unloading a part can release others, which come back here; re-read the state every round.
    while (m_total != 0 && !m_parts.empty() &&
           static_cast<uint64_t>(m_total) + size > m_limit) {
        LoadedPart_* oldest = m_parts.front();
        m_parts.pop_front();
        m_total -= DataSize(oldest);
        UnloadPart(oldest);
    }
    try {
        m_parts.push_back(part);
    } catch (const std::bad_alloc&) {
        // Parts are released on every way out, also unwinding from a failure: without room to
        // park it, the part goes at once.
        UnloadPart(part);
        return;
    }
    m_total += size;
}

bool ReleaseCache::Remove(LoadedPart_* part)
{
    auto it = std::find(m_parts.begin(), m_parts.end(), part);
    if (it == m_parts.end())
        return false;
    m_parts.erase(it);
    m_total -= DataSize(part);
    return true;
}

bool ReleaseCache::Contains(const LoadedPart_* part) const
{
    return std::find(m_parts.begin(), m_parts.end(), part) != m_parts.end();
}

void ReleaseCache::DropLoader(Loader_* loader)
{
    for (;;) {
        auto it = std::find_if(m_parts.begin(), m_parts.end(), [loader](const LoadedPart_* p) {
            return p->m_record && p->m_record->loader == loader;
        });
        if (it == m_parts.end())
            return;
        LoadedPart_* part = *it;
        m_parts.erase(it);
        m_total -= DataSize(part);
        UnloadPart(part);
    }
}

void ReleaseCache::Clear()
{
    // Parts of size 0 count too: none may stay behind when their records go.
    while (!m_parts.empty()) {
        LoadedPart_* oldest = m_parts.front();
        m_parts.pop_front();
        m_total -= DataSize(oldest);
        UnloadPart(oldest);
    }
    m_total = 0;
}
