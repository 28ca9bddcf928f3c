// The names under which the writer stores texture images, for the engine's writers of material
// archives, background blobs and stage wings.
#pragma once

#include "engine/core/IP3DMatBlobReplaceName.h"

#include <map>
#include <string>

class CMatReplacer : public IP3DMatBlobReplaceName {
public:
    // The stored name of a mapped name; the name itself for any other (also null or empty).
    const char* ReplaceName(const char* name) override;
    // A mapping made before for the same source name stays.
    void Add(const std::string& source, const std::string& stored) { m_names.emplace(source, stored); }
    bool Contains(const std::string& source) const { return m_names.count(source) != 0; }

private:
    std::map<std::string, std::string> m_names;
};
