// Lists of string ids whose texts are loaded when first asked for, and the framework's own set of
// such lists (over the string ids 4271 to 4345, which no part of this program reads).
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <cstddef>
#include <memory>

class AFStringIdList {
public:
    // `ids` ends with a 0 and outlives the list. The list serves the indexes first..last, each
    // naming the id at that 1-based position.
    AFStringIdList(const UINT* ids, int first, int last);
    AFStringIdList(const AFStringIdList&) = delete;
    AFStringIdList& operator=(const AFStringIdList&) = delete;
    ~AFStringIdList();

    // The ids before the terminating 0.
    int Count() const;
    UINT IdAt(int index) const;
    // The text of the string at an index the list serves, loaded on the first request; empty for
    // other indexes and for a string the resources lack.
    const CString& Text(int index);
    // Whether a text has been loaded yet.
    bool HasLoadedTexts() const { return m_texts != nullptr; }

private:
    const UINT* m_ids;
    int m_first;
    int m_last;
    // One text per served index, made on the first request.
    std::unique_ptr<CString[]> m_texts;
};

// The framework's nine lists, in order.
AFStringIdList* AFFrameworkStringIdLists(size_t& count);
