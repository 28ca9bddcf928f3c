/*
 * Supplies base behaviour for building nodes and list items: it remembers the frames it serves,
 * creates child nodes through their parent and answers the optional language and menu calls with
 * neutral results. It can also keep list items of element nodes for reuse: CacheListItem stores
 * one, and GetElementListItem takes it back before creating a new one.
 */
#include "framework/views/CAFNodeConstructor.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/CNodeLVItems.h"
#include "framework/views/INodeData.h"

CAFNodeConstructor::~CAFNodeConstructor() { delete m_listItems; }

void* CAFNodeConstructor::Unused4() { return nullptr; }

// The frames are not owned; the destructor leaves them alone. A null list frame is valid for a
// tree shown alone.
void CAFNodeConstructor::Init(CTreeFrame* treeFrame, CListFrame* listFrame)
{
    m_treeFrame = treeFrame;
    m_listFrame = listFrame;
}

// Either output pointer may be null when the caller wants just the other frame.
void CAFNodeConstructor::GetFrames(CTreeFrame** treeFrame, CListFrame** listFrame)
{
    if (treeFrame) *treeFrame = m_treeFrame;
    if (listFrame) *listFrame = m_listFrame;
}

CListViewItem* CAFNodeConstructor::GetElementListItem(CHierarchyNode* node)
{
    if (CNodeLVItem* cached = TakeCachedListItem(node)) return cached;
    return CreateElementListItem(node);
}

CHierarchyNode* CAFNodeConstructor::CreateNode(CHierarchyNode* parent, void* data, bool flag, uint32_t kind,
                                               uint32_t reserved)
{
    if (!parent || !data) return nullptr;
    return parent->CreateChild(data, flag, kind, reserved);
}

bool CAFNodeConstructor::Unused18() { return false; }
bool CAFNodeConstructor::IsMultilingual() { return false; }
bool CAFNodeConstructor::CanAddLanguage() { return false; }
bool CAFNodeConstructor::CanRemoveLanguage() { return false; }
WORD CAFNodeConstructor::GetDisplayLanguage() { return 0; }
void CAFNodeConstructor::SetDisplayLanguage(WORD) {}
bool CAFNodeConstructor::Unused24() { return false; }
bool CAFNodeConstructor::Unused25() { return false; }
void* CAFNodeConstructor::Unused26() { return nullptr; }
void* CAFNodeConstructor::Unused27() { return nullptr; }
void CAFNodeConstructor::AppendMenuItems(UINT, CMenu*) {}
void CAFNodeConstructor::ExecuteMenuItem(UINT) {}

// True means that the cache now holds the item; on false the caller still has to deal with it.
// Items whose node has no data or is not an element are refused.
bool CAFNodeConstructor::CacheListItem(CNodeLVItem* item)
{
    if (!item || !IsCachingEnabled()) return false;
    CHierarchyNode* node = item->GetNode();
    if (!node || !node->GetData() || !node->GetData()->IsElement()) return false;
    if (!m_listItems) m_listItems = new CNodeLVItems;
    m_listItems->Entries().push_back(item);
    return true;
}

CNodeLVItem* CAFNodeConstructor::TakeCachedListItem(CHierarchyNode* node)
{
    if (!node || !m_listItems || !IsCachingEnabled()) return nullptr;
    auto& entries = m_listItems->Entries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((*it)->GetNode() == node) {
            CNodeLVItem* item = *it;
            // Removed before it is returned, so the same entry is not handed out twice.
            entries.erase(it);
            return item;
        }
    }
    return nullptr;
}

// With this answer nothing is stored or taken from the cache, and GetElementListItem creates an
// item on each call.
bool CAFNodeConstructor::IsCachingEnabled() { return false; }
