#include "support/LiveParts.h"

#include "engine/core/LoadedPart_.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace testsupport {
namespace {

// The live parts' addresses: an open-addressed table without allocations (a part is made inside
// calls whose allocations a test refuses), emptied by shifting entries back.
constexpr size_t kSlots = size_t(1) << 16;
const LoadedPart_* g_parts[kSlots];
size_t g_used = 0;
std::mutex g_lock;

size_t SlotOf(const LoadedPart_* part)
{
    return size_t((reinterpret_cast<uintptr_t>(part) * 0x9E3779B97F4A7C15ull) >> 48);
}

void Add(const LoadedPart_* part)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_used + 1 >= kSlots / 2) {
        std::fprintf(stderr, "LiveParts: more than %zu parts alive\n", kSlots / 2);
        std::abort();
    }
    size_t slot = SlotOf(part);
    while (g_parts[slot])
        slot = (slot + 1) % kSlots;
    g_parts[slot] = part;
    ++g_used;
}

void Remove(const LoadedPart_* part)
{
    std::lock_guard<std::mutex> hold(g_lock);
    size_t slot = SlotOf(part);
    while (g_parts[slot] && g_parts[slot] != part)
        slot = (slot + 1) % kSlots;
    if (!g_parts[slot])
        return;
    g_parts[slot] = nullptr;
    --g_used;
    // The entries after it move back where their probe allows.
    for (size_t next = (slot + 1) % kSlots; g_parts[next]; next = (next + 1) % kSlots) {
        const size_t home = SlotOf(g_parts[next]);
        const bool movable = slot <= next ? (home <= slot || home > next) : (home <= slot && home > next);
        if (movable) {
            g_parts[slot] = g_parts[next];
            g_parts[next] = nullptr;
            slot = next;
        }
    }
}

}  // namespace

std::string LiveParts::Text() const
{
    std::string text = std::to_string(textures);
    text.append(" textures, ").append(std::to_string(materials)).append(" materials, ");
    text.append(std::to_string(models)).append(" models, ").append(std::to_string(others)).append(" others");
    return text;
}

LiveParts CountLiveParts()
{
    LiveParts live;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const LoadedPart_* part : g_parts) {
        if (!part)
            continue;
        // The most derived type: parts are counted while whole, between their making and their
        // destruction.
        const std::string name = typeid(*part).name();
        if (name == "8Texture_")
            ++live.textures;
        else if (name == "9Material_")
            ++live.materials;
        else if (name == "6Model_")
            ++live.models;
        else
            ++live.others;
    }
    return live;
}

}  // namespace testsupport

// The engine's constructions and destructions of the base part come here (linked with --wrap):
// every texture, material and model passes through them.
extern "C" {

void __real__ZN11LoadedPart_C2Ev(LoadedPart_* part);
void __real__ZN11LoadedPart_C2EP10LoadRecord(LoadedPart_* part, LoadRecord* record);
void __real__ZN11LoadedPart_D2Ev(LoadedPart_* part);

void __wrap__ZN11LoadedPart_C2Ev(LoadedPart_* part)
{
    __real__ZN11LoadedPart_C2Ev(part);
    testsupport::Add(part);
}

void __wrap__ZN11LoadedPart_C2EP10LoadRecord(LoadedPart_* part, LoadRecord* record)
{
    __real__ZN11LoadedPart_C2EP10LoadRecord(part, record);
    testsupport::Add(part);
}

void __wrap__ZN11LoadedPart_D2Ev(LoadedPart_* part)
{
    testsupport::Remove(part);
    __real__ZN11LoadedPart_D2Ev(part);
}

}  // extern "C"
