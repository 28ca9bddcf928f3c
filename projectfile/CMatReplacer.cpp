/*
 * Name lookup whose result points into the map or is the argument itself.
 */
#include "projectfile/CMatReplacer.h"

const char* CMatReplacer::ReplaceName(const char* name)
{
    if (!name || !*name)
        return name;
    const auto found = m_names.find(name);
    return found == m_names.end() ? name : found->second.c_str();
}
