/*
 * Carries out the menu commands on the node behind a list entry and passes selection, focus and
 * label edits on to the node's data and the list frame. IsCommandSupported combines the data's
 * permissions with overridable hooks, and ExecuteCommand asks it again before running a node
 * command. Renaming takes two steps, Rename starting the label edit and AcceptLabel storing the
 * result, with m_renaming linking them. Choosing a picture and borrowing one from the first entry
 * both end in StorePicture, which takes over the reference. Delete may destroy the item itself, so
 * callers must not use it afterwards.
 */
#include "framework/views/CNodeLVItem.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/UiAssistant.h"
#include "framework/dialogs/CAFImageFileDialog.h"
#include "framework/dialogs/CDBNewFolderPropsDlg.h"
#include "framework/toolbars/StatusPrompt.h"
#include "framework/views/CHListView.h"
#include "framework/views/CHierarchy.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListFrame.h"
#include "framework/views/CNodeImage.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/INodeConstructor.h"
#include "framework/views/INodeData.h"
#include "framework/views/NodeReferenceText.h"
#include "framework/views/UiAssistantHints.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/Afx.h"

#include <memory>

namespace {

// The child template of the picture dialog and its preview placeholder.
constexpr UINT kPictureDialogTemplate = 2041;
constexpr UINT kPicturePreview = 2038;
constexpr unsigned kThumbnailSize = 64;

// A bitmap of the picture that the caller owns.
Gdiplus::Bitmap* CopyToBitmap(Gdiplus::Image* image)
{
    if (!image) return nullptr;
    int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    if (w <= 0 || h <= 0) return nullptr;
    // The ARGB format keeps transparency, and drawing with an explicit width and height keeps GDI+
    // from scaling by the picture's resolution.
    auto* bitmap = new Gdiplus::Bitmap(w, h, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(bitmap);
    graphics.DrawImage(image, 0, 0, w, h);
    return bitmap;
}

}  // namespace

CNodeLVItem::CNodeLVItem(CHierarchyNode* node, CTreeFrame* treeFrame, CListFrame* listFrame)
    : CNodeLVItemBase(node, treeFrame, listFrame)
{
}

// GetKeyState sets the high bit while a key is down, which makes its result negative. The right
// Shift key does not count.
bool CNodeLVItem::ReferenceKeysDown() { return ::GetKeyState(VK_LSHIFT) < 0 && ::GetKeyState(VK_CONTROL) < 0; }

bool CNodeLVItem::HasReference()
{
    INodeData* data = GetData();
    // The reference goes into a scratch object, as only the success of the call matters here.
    NodeReference scratch;
    return data && data->GetReference(&scratch);
}

bool CNodeLVItem::IsCommandSupported(UINT id)
{
    INodeData* data = GetData();
    if (!data) return false;
    switch (id) {
    case ID_ITEM_RENAME: return data->IsModifiable();
    case ID_ITEM_DELETE: return data->CanDelete();
    case ID_ITEM_PROPERTIES: return data->IsModifiable() && IsFolderItem();
    case ID_ITEM_FIRST_ENTRY_PICTURE: return data->IsModifiable() && CanUseFirstEntryPicture();
    case ID_ITEM_NEW_ENTRY: return CanNewEntry();
    case ID_ITEM_CHOOSE_PICTURE: return data->IsModifiable() && CanChoosePicture();
    case ID_ITEM_EXECUTE: return CanExecute();
    case ID_ITEM_RESERVED_2223: return CanReserved2223();
    case ID_ITEM_RESERVED_2227: return CanReserved2227();
    case ID_ITEM_RESERVED_2237: return CanReserved2237();
    case ID_ITEM_RESERVED_2238: return CanReserved2238();
    case ID_ITEM_EDIT_ALIASES: return CanEditAliases();
    case ID_ITEM_SHOW_REFERENCE:
    case ID_ITEM_COPY_REFERENCE: return ReferenceKeysDown() && HasReference();
    default: return CNodeLVItemBase::IsCommandSupported(id);
    }
}

bool CNodeLVItem::ExecuteCommand(UINT id)
{
    switch (id) {
    // The reference commands bypass the IsCommandSupported test below, so the keys need not still
    // be down when the command arrives. ShowReference checks for itself that there is a reference.
    case ID_ITEM_SHOW_REFERENCE: return ShowReference(false);
    case ID_ITEM_COPY_REFERENCE: return ShowReference(true);
    case ID_ITEM_RENAME:
    case ID_ITEM_DELETE:
    case ID_ITEM_PROPERTIES:
    case ID_ITEM_FIRST_ENTRY_PICTURE:
    case ID_ITEM_NEW_ENTRY:
    case ID_ITEM_CHOOSE_PICTURE:
    case ID_ITEM_EXECUTE:
    case ID_ITEM_EDIT_ALIASES:
    case ID_ITEM_RESERVED_2223:
    case ID_ITEM_RESERVED_2227:
    case ID_ITEM_RESERVED_2237:
    case ID_ITEM_RESERVED_2238: break;
    default: return CNodeLVItemBase::ExecuteCommand(id);
    }
    // IsCommandSupported refuses an item without data, so a null node or null data stops here.
    if (!IsCommandSupported(id)) return false;
    switch (id) {
    case ID_ITEM_RENAME: return Rename();
    case ID_ITEM_DELETE: return Delete();
    case ID_ITEM_PROPERTIES: return ShowProperties();
    case ID_ITEM_FIRST_ENTRY_PICTURE: return UseFirstEntryPicture();
    case ID_ITEM_NEW_ENTRY: return NewEntry();
    case ID_ITEM_CHOOSE_PICTURE: return ChoosePicture();
    case ID_ITEM_EXECUTE: return Execute();
    case ID_ITEM_EDIT_ALIASES: return EditAliases();
    case ID_ITEM_RESERVED_2223: return DoReserved2223();
    case ID_ITEM_RESERVED_2227: return DoReserved2227();
    case ID_ITEM_RESERVED_2237: return DoReserved2237();
    // The first switch lets only the listed ids through, so the one left for this branch is
    // ID_ITEM_RESERVED_2238.
    default: return DoReserved2238();
    }
}

bool CNodeLVItem::IsOwnedByView()
{
    // This is more than a query: the last test offers the item to the constructor object, and a
    // true answer there keeps OnDeleted from deleting it. The two cheaper conditions must come
    // first, so that an item that may not be cached is never offered.
    return !(m_cachingConstructor && AllowsCaching() && m_cachingConstructor->CacheListItem(this));
}

bool CNodeLVItem::CanEditLabel() { return (AllowsInPlaceEdit() || m_renaming) && IsCommandSupported(ID_ITEM_RENAME); }

bool CNodeLVItem::AcceptLabel(const char* text)
{
    bool accepted = false;
    INodeData* data = GetData();
    // CanEditLabel reads m_renaming, so the flag must not be cleared before this test. The control
    // passes a null text for a cancelled edit, which changes no name but still ends the renaming.
    if (text && data && CanEditLabel()) accepted = data->RenameInLanguage(GetDisplayLanguage(), text);
    m_renaming = false;
    return accepted;
}

void CNodeLVItem::OnSelected(bool flag)
{
    INodeData* data = GetData();
    if (data) data->OnSelected();
    // The data has been told of the selection by now, even when there is no list frame to inform.
    if (!m_listFrame) return;
    UpdateStatusText();
    m_listFrame->ItemSelected(flag, m_node.Get());
}

void CNodeLVItem::OnFocused()
{
    if (m_listFrame) m_listFrame->ItemFocused(m_node.Get());
}

void CNodeLVItem::OnDeselected() { m_renaming = false; }

// Opening is handled as a selection, with true reaching the list frame as its record argument.
void CNodeLVItem::Open() { OnSelected(true); }

void CNodeLVItem::OnShown(LPARAM, LPARAM)
{
    UpdateStatusText();
    INodeData* data = GetData();
    if (!data || !AFIsFeatureEnabled(290)) return;
    IAFUiAssistant* assistant = AFGetUiAssistant();
    auto* hints = dynamic_cast<IAFUiAssistantHints*>(assistant);
    if (!hints || !hints->AreHintsEnabled()) return;
    std::vector<CString> aliases;
    data->GetAliases(&aliases);
    // The message has room for one alias, so nodes with none or with several get no hint.
    if (aliases.size() != 1) return;
    UINT id = data->IsElement() ? 2441 : 2440;
    CString text;
    text.Format(MapStringId(id), data->GetName(), static_cast<const char*>(aliases[0]));
    // The string id doubles as the help id of the box. Answering No switches the hints off through
    // the assistant, not just for this item.
    if (AfxMessageBox(text, MB_YESNO | MB_ICONINFORMATION | MB_HELP, id) == IDNO) hints->EnableHints(false);
}

void CNodeLVItem::Refresh()
{
    // The data is refreshed first so that the redraw below shows its new state.
    if (INodeData* data = GetData()) data->Refresh();
    if (m_view) m_view->RefreshItem(this);
}

void CNodeLVItem::Redraw()
{
    if (m_view) m_view->RefreshItem(this);
}

void CNodeLVItem::UpdateStatusText()
{
    INodeData* data = GetData();
    if (!m_listFrame || !data) return;
    CString text = data->GetName();
    std::vector<CString> aliases;
    // A node named Alpha with the alias a1 gives "Alpha [a1]", and with a1 and a2 it gives "Alpha
    // [a1,...]". Without the feature or an alias, the name stands alone.
    if (AFIsFeatureEnabled(290) && data->GetAliases(&aliases) && !aliases.empty()) {
        text += " [";
        text += aliases[0];
        if (aliases.size() > 1) text += ",...";
        text += "]";
    }
    SetStatusMessage(m_listFrame, text);
}

bool CNodeLVItem::CanChoosePicture() { return true; }

bool CNodeLVItem::CanEditAliases()
{
    // Asked once for the process.
    static const bool feature = AFIsFeatureEnabled(259);
    INodeData* data = GetData();
    return feature && data && data->HasAliases(1);
}

bool CNodeLVItem::CanReserved2237() { return false; }
bool CNodeLVItem::CanReserved2238() { return false; }

bool CNodeLVItem::CanUseFirstEntryPicture()
{
    INodeData* data = GetData();
    if (!data || !CanChoosePicture() || !AFIsFeatureEnabled(218) || data->IsElement()) return false;
    // This looks for the same entries as UseFirstEntryPicture, a child and then an element. It
    // proves only that an entry exists; whether that entry has a picture is found out there.
    return m_node->FirstChild() || m_node->FindFirstElement();
}

bool CNodeLVItem::CanReserved2223() { return false; }
bool CNodeLVItem::CanReserved2227() { return false; }
bool CNodeLVItem::CanNewEntry() { return false; }
bool CNodeLVItem::CanExecute() { return false; }

bool CNodeLVItem::Rename()
{
    if (!m_view) return true;
    int index = m_view->FindItemIndex(this);
    // The flag must be set before EditLabel, since the control asks during that call whether the
    // label may be edited. If no edit starts, the flag is taken back, or it would go on permitting
    // edits that AllowsInPlaceEdit refuses.
    m_renaming = true;
    if (!m_view->GetListCtrl().EditLabel(index)) m_renaming = false;
    return true;
}

// The caller's reference is used up on success and on failure alike, so a caller must not release
// the picture afterwards.
bool CNodeLVItem::StorePicture(CNodeImage* picture)
{
    INodeData* data = GetData();
    if (!data || !picture) {
        ReleaseNodeImage(picture);
        return false;
    }
    // SetImage gets the address of the pointer, so it may come back changed or null;
    // ReleaseNodeImage accepts null.
    bool stored = data->SetImage(&picture);
    // The data keeps what it needs; the rest is ours.
    ReleaseNodeImage(picture);
    Redraw();
    return stored;
}

bool CNodeLVItem::ChoosePicture()
{
    CAFImageFileDialog dialog(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, nullptr, nullptr,
                              kPictureDialogTemplate, kPicturePreview);
    if (dialog.DoModal() != IDOK) return false;
    // GDI+ takes file names as wide strings, hence the conversion.
    CStringW path(dialog.GetPathName());
    Gdiplus::Bitmap picture(static_cast<const WCHAR*>(path));
    // The Bitmap constructor cannot return an error, so a file that is no readable picture shows
    // up only in this status.
    if (picture.GetLastStatus() != Gdiplus::Ok) return false;
    // The proportions are not kept: a 640 by 320 picture shrinks to a tenth of its width but a
    // fifth of its height.
    CNodeImage* thumbnail = CNodeImage::CreateThumbnail(&picture, kThumbnailSize, kThumbnailSize);
    if (!thumbnail) return false;
    return StorePicture(thumbnail);
}

bool CNodeLVItem::EditAliases()
{
    INodeData* data = GetData();
    if (!data || !CanEditAliases()) return false;
    std::vector<CString> languages;
    if (CHierarchy* hierarchy = m_node->GetHierarchy()) hierarchy->GetLanguageNames(&languages);
    std::vector<CString> aliases;
    data->GetAliasList(&aliases);
    bool modifiable = data->IsModifiable();
    CAFWinApp* app = AFGetApp();
    // A node that cannot be modified opens the editor read-only and ends in true whatever the
    // editor returned. For a modifiable node the list is stored only after the editor reports
    // success, and otherwise the result is false.
    if (app && app->EditAliasList(!modifiable, aliases, languages) && modifiable) return data->SetAliasList(&aliases);
    return !modifiable;
}

bool CNodeLVItem::DoReserved2237() { return false; }
bool CNodeLVItem::DoReserved2238() { return false; }

bool CNodeLVItem::UseFirstEntryPicture()
{
    if (!CanUseFirstEntryPicture()) return false;
    CHierarchyNode* source = m_node->FirstChild();
    if (!source) source = m_node->FindFirstElement();
    INodeData* sourceData = source ? source->GetData() : nullptr;
    if (!sourceData) return false;
    CNodeImage* picture = sourceData->GetImage();
    if (!picture) return false;
    // The picture belongs to the source node's data, so this node gets a copy and the original
    // goes back to the data that lent it. A failed copy is null, which StorePicture turns into
    // false.
    CNodeImage* copy = picture->Clone();
    sourceData->ReleaseImage(&picture);
    return StorePicture(copy);
}

bool CNodeLVItem::Delete()
{
    INodeData* data = GetData();
    if (!data) return false;
    // The kind and the parent are read before the deletion, because the node may no longer answer
    // afterwards.
    bool element = data->IsElement();
    CHierarchyNode* parent = m_node->GetParent();
    if (!m_node->Delete(true)) {
        AfxMessageBox(2205, MB_ICONHAND | MB_HELP, 2205);
        return false;
    }
    if (!element && m_treeFrame) m_treeFrame->RefreshNode(parent);
    // Deleting the entry deletes this item: nothing of it may be touched afterwards.
    if (CItemListView* view = m_view) {
        int index = view->FindItemIndex(this);
        if (index >= 0) view->GetListCtrl().DeleteItem(index);
    }
    return true;
}

bool CNodeLVItem::ShowProperties() { return false; }
bool CNodeLVItem::DoReserved2223() { return false; }
bool CNodeLVItem::DoReserved2227() { return false; }

bool CNodeLVItem::NewEntry()
{
    INodeData* data = GetData();
    if (!data || !CanNewEntry() || !data->IsElement()) return false;
    auto* list = dynamic_cast<CHListView*>(m_view);
    // Forgetting the pending node first keeps one from an earlier creation from being mistaken for
    // the child made below.
    if (list) list->ForgetPendingNewNode();
    CHierarchyNode* made = m_node->CreateNamedChild(GetString(2228), 0);
    // If a child was made, false here means only that the editing step is skipped; the child is
    // not removed again.
    if (!made || !list || made != list->GetPendingNewNode()) return false;
    auto* entry = dynamic_cast<CNodeLVItem*>(list->FindItemByNode(made));
    if (!entry) return false;
    // A folder entry continues in its properties, any other entry in label editing.
    return entry->IsFolderItem() ? entry->ShowProperties() : entry->Rename();
}

bool CNodeLVItem::Execute()
{
    INodeData* data = GetData();
    return data && CanExecute() && data->Execute(m_node.Get());
}

bool CNodeLVItem::AllowsCaching() { return false; }

bool CNodeLVItem::EditFolderProperties()
{
    INodeData* data = GetData();
    if (!data) return false;
    CString name = data->GetName();
    Gdiplus::Bitmap* picture = nullptr;
    if (CNodeImage* image = data->GetImage()) {
        // The dialog works on a separate bitmap, because the data's own image is given back before
        // the dialog opens.
        picture = CopyToBitmap(image->GetImage());
        data->ReleaseImage(&image);
    }
    INT_PTR result = ShowFolderPropsDialog(3, m_view, picture, name);
    // Ownership is taken only after the dialog, so whichever bitmap the pointer holds by then is
    // freed on each way out, including Cancel.
    std::unique_ptr<Gdiplus::Bitmap> chosen(picture);
    if (result != IDOK) return false;
    data->Rename(name);
    // Without a bitmap, or when scaling fails, the present image stays and the method still
    // returns true, as the name has already been passed on.
    if (chosen) {
        CNodeImage* thumbnail = CNodeImage::CreateThumbnail(chosen.get(), kThumbnailSize, kThumbnailSize);
        if (thumbnail) {
            data->SetImage(&thumbnail);
            ReleaseNodeImage(thumbnail);
        }
    }
    return true;
}

bool CNodeLVItem::ShowReference(bool copy)
{
    INodeData* data = GetData();
    if (!data) return false;
    NodeReference reference;
    if (!data->GetReference(&reference)) return false;
    // A completer is optional. It gets the same object as source and target, so the reference is
    // completed in place before it is formatted.
    if (INodeReferenceCompleter* completer = data->GetReferenceCompleter()) completer->Complete(&reference, &reference, 0);
    CString text = FormatNodeReference(reference);
    if (copy) {
        CWnd* main = AfxGetMainWnd();
        return CopyTextToClipboard(main ? main->GetSafeHwnd() : nullptr, text);
    }
    CString message;
    message.Format(MapStringId(2235), static_cast<const char*>(text));
    AfxMessageBox(message, MB_OK, 0);
    return true;
}
