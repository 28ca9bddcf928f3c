// Keeps released cacheable parts alive (count 0, still found through the name cache) until their
// data sizes together would exceed the limit; the oldest go first.
#pragma once

#include <cstdint>
#include <list>

class AllLoaders_;
class LoadedPart_;
class Loader_;

class ReleaseCache {
public:
    static constexpr uint32_t kLimit = 4194304;

    ReleaseCache() = default;
    ReleaseCache(const ReleaseCache&) = delete;
    ReleaseCache& operator=(const ReleaseCache&) = delete;

    // The registry that unloads evicted parts; set by the registry's constructor.
    void SetRegistry(AllLoaders_* registry) { m_registry = registry; }

    // Parks a part whose count reached 0, evicting the oldest parts first while the total would
    // exceed the limit. Nothing while disabled.
    void Add(LoadedPart_* part);
    // Takes a part out again (it is used once more). False when it was not parked.
    bool Remove(LoadedPart_* part);
    // Unloads every parked part that came from the loader.
    void DropLoader(Loader_* loader);
    // Unloads every parked part, oldest first.
    void Clear();
    bool Contains(const LoadedPart_* part) const;

    uint32_t m_total = 0;
    uint32_t m_limit = kLimit;
    std::list<LoadedPart_*> m_parts;
    bool m_enabled = true;

private:
    void UnloadPart(LoadedPart_* part);

    AllLoaders_* m_registry = nullptr;
};
