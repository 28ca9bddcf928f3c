// libFuzzer entry for the framework cache file reader: whatever it reads writes back to a file
// that reads to the same groups and items.
#include "FuzzFolder.h"
#include "framework/core/FrameworkCacheFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool sameItems(CABMaterialCacheFile& a, CABMaterialCacheFile& b)
{
    if (a.Groups().size() != b.Groups().size()) return false;
    auto g = b.Groups().begin();
    for (const CacheGroup& group : a.Groups()) {
        if (group.name != g->name || group.value1 != g->value1 || group.items.size() != g->items.size()) return false;
        for (size_t i = 0; i < group.items.size(); ++i) {
            const CacheItem& x = group.items[i];
            const CacheItem& y = g->items[i];
            if (x.id != y.id || x.text1 != y.text1 || x.text2 != y.text2 || x.flag != y.flag || x.size1 != y.size1 ||
                (x.size1 && std::memcmp(x.data1, y.data1, x.size1) != 0))
                return false;
        }
        ++g;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    // Every input writes and deletes the file: in a folder of its own, in memory.
    static const fuzzfolder::Folder folder;
    static const std::string path = "fuzz_framework_cache.tlmat";
    CABMaterialCacheFile first(path.c_str());
    // A damaged file keeps what was complete before the damage, which the store writes back and
    // frees when it goes.
    if (!first.Load(bytes.data(), bytes.size()))
        return 0;
    first.Write(path.c_str());
    CABMaterialCacheFile second(path.c_str());
    if (!sameItems(first, second)) __builtin_trap();
    // Both write the same file again when they go; the second one last.
    return 0;
}
