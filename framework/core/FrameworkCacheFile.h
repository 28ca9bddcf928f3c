// The framework's cache file: a small persistent store of named groups of items in the
// installation folder, named after the executable with the extension ".tlmat". The store reads
// the file when it is made and writes it back (or deletes it when the store is empty) when it
// goes. The framework's users decide what the groups and items hold.
#pragma once

#include "mfc/StringT.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

struct CacheItem {
    uint32_t id = 0;
    uint8_t flag = 0;
    CString text1;
    CString text2;
    // Copies of an item share these buffers; the store frees them once, when it goes.
    uint8_t* data1 = nullptr;
    uint32_t size1 = 0;
    uint8_t* data2 = nullptr;
    uint32_t size2 = 0;
};

struct CacheGroup {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    CString name;
    std::vector<CacheItem> items;
};

class CABMaterialCacheFile {
public:
    // Reads the file at the default path (or at `path` when given).
    explicit CABMaterialCacheFile(LPCSTR path = nullptr);
    // Writes the file (deletes it when there are no groups) and frees the items' buffers.
    ~CABMaterialCacheFile();
    CABMaterialCacheFile(const CABMaterialCacheFile&) = delete;
    CABMaterialCacheFile& operator=(const CABMaterialCacheFile&) = delete;

    // The path when set, else the writable install path with the extension ".tlmat".
    CString GetPath() const;

    std::list<CacheGroup>& Groups() { return m_groups; }
    // The group of that name, or null.
    CacheGroup* FindGroup(LPCSTR name);
    // The group of that name, added (empty) when missing.
    CacheGroup& AddGroup(LPCSTR name);
    // Adds the item to the group, replacing an item with the same id (whose buffers are freed).
    // The group takes the buffers.
    void SetItem(CacheGroup& group, const CacheItem& item);

    // Replaces the store by the contents of the file at `path`; false when it cannot be opened
    // or is damaged (what was complete before the damage is kept).
    bool Read(LPCSTR path);
    // The same over the bytes of a file.
    bool Load(const uint8_t* data, size_t size);
    // Writes the store to `path`, or deletes the file when there are no groups.
    bool Write(LPCSTR path) const;

private:
    void FreeItems();

    std::list<CacheGroup> m_groups;
    CString m_path;
};
