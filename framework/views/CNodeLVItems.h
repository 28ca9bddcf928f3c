// CNodeLVItems: the owning list of a node constructor's cached list items.
#pragma once

#include "engine/core/client/dynobjlist.h"
#include "framework/views/CNodeLVItem.h"

class CNodeLVItems : public dynobjlist<CNodeLVItem> {
public:
    CNodeLVItems() : dynobjlist<CNodeLVItem>(1) {}
};
