/*
 * Answers a tree view's questions about an entry from the node behind it. The texts come from the
 * node's data, the visibility from the node's hidden state, and a selection is passed on to the
 * list frame. Without a node, the text and visibility questions are answered with false.
 */
#include "framework/views/CNodeTVItem.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListFrame.h"
#include "framework/views/INodeData.h"

#include <cstring>

namespace {

bool CopyText(const char* source, char** text, char* buffer)
{
    // strncpy writes no terminator when the source has 999 characters or more, so the last byte is
    // set by hand. A null source becomes an empty text and still counts as success.
    std::strncpy(buffer, source ? source : "", kItemTextBufferSize - 1);
    buffer[kItemTextBufferSize - 1] = 0;
    *text = buffer;
    return true;
}

}  // namespace

CNodeTVItem::CNodeTVItem(CHierarchyNode* node, CListFrame* listFrame) : m_node(node), m_listFrame(listFrame) {}

CHierarchyNode* CNodeTVItem::GetHierarchyNode() { return m_node.Get(); }

bool CNodeTVItem::GetText(char** text, char* buffer)
{
    INodeData* data = m_node ? m_node->GetData() : nullptr;
    return data && CopyText(data->GetText(GetDisplayLanguage(), 1), text, buffer);
}

bool CNodeTVItem::GetText2(char** text, char* buffer)
{
    INodeData* data = m_node ? m_node->GetData() : nullptr;
    return data && CopyText(data->GetTreeText2(), text, buffer);
}

bool CNodeTVItem::GetText3(char** text, char* buffer)
{
    INodeData* data = m_node ? m_node->GetData() : nullptr;
    return data && CopyText(data->GetTreeText3(), text, buffer);
}

bool CNodeTVItem::GetImageIndex(int*, CItemTreeView*) { return false; }

void CNodeTVItem::OnSelected(bool recordHistory)
{
    if (m_listFrame) m_listFrame->ShowFolder(recordHistory, m_node.Get(), false, nullptr);
}

bool CNodeTVItem::IsVisible() { return m_node && !m_node->IsHiddenInViews(); }

void CNodeTVItem::SetVisible(bool visible)
{
    if (m_node) m_node->SetHidden(!visible);
}
