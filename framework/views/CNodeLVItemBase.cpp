/*
 * Answers the list's questions about an entry from the data of the node behind it. GetData is the
 * common way to that data and gives null without a node, in which case the methods fall back to a
 * neutral answer. A deferred picture takes two steps: GetImageIndex registers it and keeps the
 * index in deferredImage, and GetDispImage hands that index out when the control asks.
 */
#include "framework/views/CNodeLVItemBase.h"

#include "framework/views/CHierarchyNode.h"
#include "framework/views/CItemListView.h"
#include "framework/views/CNodeImage.h"
#include "framework/views/INodeData.h"

#include <cstring>

CNodeLVItemBase::CNodeLVItemBase(CHierarchyNode* node, CTreeFrame* treeFrame, CListFrame* listFrame)
    : m_node(node), m_treeFrame(treeFrame), m_listFrame(listFrame)
{
}

INodeData* CNodeLVItemBase::GetData() const { return m_node ? m_node->GetData() : nullptr; }

CHierarchyNode* CNodeLVItemBase::GetNode() { return m_node.Get(); }

bool CNodeLVItemBase::GetText(char** text, char* buffer)
{
    INodeData* data = GetData();
    if (!data) return false;
    const char* source = data->GetText(GetDisplayLanguage(), 1);
    // strncpy writes no terminator when the source fills the limit, so the last byte is set
    // separately. Longer text is cut to kItemTextBufferSize - 1 bytes.
    std::strncpy(buffer, source ? source : "", kItemTextBufferSize - 1);
    buffer[kItemTextBufferSize - 1] = 0;
    *text = buffer;
    return true;
}

bool CNodeLVItemBase::GetImageIndex(int* image, CItemListView* view)
{
    // Resetting first keeps GetDispImage from using the index of an earlier picture when one of
    // the steps below fails.
    deferredImage = -1;
    INodeData* data = GetData();
    if (!data || !view) return false;
    CNodeImage* picture = data->GetImage();
    if (!picture) return false;
    COLORREF back = view->GetListCtrl().GetBkColor();
    // COLORREF keeps red in its lowest byte and ARGB keeps blue there, so the bytes are swapped
    // and full opacity is added: RGB(255, 128, 0), stored as 0x000080FF, becomes 0xFFFF8000.
    Gdiplus::ARGB background = 0xFF000000u | (GetRValue(back) << 16) | (GetGValue(back) << 8) | GetBValue(back);
    int index = view->AddImage(true, picture->GetImage(), background, 1, 0, 0, true, 0);
    if (index >= 0) view->AddImage(false, picture->GetImage(), background, 1, 0, 0, true, 0);
    data->ReleaseImage(&picture);
    if (index < 0) return false;
    if (data->IsDeferredImage()) {
        deferredImage = index;
        *image = I_IMAGECALLBACK;
    } else {
        *image = index;
    }
    return true;
}

bool CNodeLVItemBase::GetDispImage(NMLVDISPINFO* info, CItemListView* view)
{
    INodeData* data = GetData();
    if (!view || !data || !data->IsDeferredImage() || deferredImage < 0) return false;
    info->item.iImage = deferredImage;
    return true;
}

void CNodeLVItemBase::GetTitle(CString* out)
{
    INodeData* data = GetData();
    *out = data ? data->GetName() : "";
}

void CNodeLVItemBase::GetDescription(CString* out)
{
    out->Empty();
    if (INodeData* data = GetData()) data->GetDescription(out);
}

bool CNodeLVItemBase::Validate(bool save, bool silent, bool* wantsSelection)
{
    INodeData* data = GetData();
    return data ? data->Validate(save, silent, wantsSelection) : true;
}

bool CNodeLVItemBase::HasOverlay()
{
    INodeData* data = GetData();
    return data && !data->IsElement();
}
