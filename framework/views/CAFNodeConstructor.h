// CAFNodeConstructor: the node constructor's frames, its list-item cache and the defaults of the
// questions every application may leave alone.
#pragma once

#include "framework/views/INodeConstructor.h"

class CNodeLVItems;

class CAFNodeConstructor : public INodeConstructor {
public:
    CAFNodeConstructor() = default;
    // A member-wise copy would duplicate the raw m_listItems pointer and leave two constructors
    // referring to one cache, so copying is ruled out.
    CAFNodeConstructor(const CAFNodeConstructor&) = delete;
    CAFNodeConstructor& operator=(const CAFNodeConstructor&) = delete;
    ~CAFNodeConstructor() override;

    void* Unused4() override;
    void Init(CTreeFrame* treeFrame, CListFrame* listFrame) override;
    void GetFrames(CTreeFrame** treeFrame, CListFrame** listFrame) override;
    CListViewItem* GetElementListItem(CHierarchyNode* node) override;
    CHierarchyNode* CreateNode(CHierarchyNode* parent, void* data, bool flag, uint32_t kind, uint32_t reserved) override;
    bool Unused18() override;
    bool IsMultilingual() override;
    bool CanAddLanguage() override;
    bool CanRemoveLanguage() override;
    WORD GetDisplayLanguage() override;
    void SetDisplayLanguage(WORD language) override;
    bool Unused24() override;
    bool Unused25() override;
    void* Unused26() override;
    void* Unused27() override;
    void AppendMenuItems(UINT firstId, CMenu* menu) override;
    void ExecuteMenuItem(UINT index) override;
    // Only element items are cached, and only while caching is on.
    bool CacheListItem(CNodeLVItem* item) override;
    CNodeLVItem* TakeCachedListItem(CHierarchyNode* node) override;
    bool IsCachingEnabled() override;

    // Null until a frame has been stored, so a caller that may come early has to check.
    CTreeFrame* GetTreeFrame() const { return m_treeFrame; }
    CListFrame* GetListFrame() const { return m_listFrame; }

protected:
    // Derived classes read both frames directly when they make an item. The item gets whatever is
    // stored at that moment, so the frames have to be set before the first item is requested.
    CTreeFrame* m_treeFrame = nullptr;
    CListFrame* m_listFrame = nullptr;
    // Only forward declared in this header: code that dereferences or deletes the cache must
    // include the full class.
    CNodeLVItems* m_listItems = nullptr;
};
