/*
 * Builds a tree frame and a list frame over one shared hierarchy, hands them to a dialog container
 * as bands or tabs, and passes added and moved nodes on to both views. Attach creates the frames,
 * links them as partners, shows the hierarchy and then adds the bands; Detach goes the other way.
 * Much of the rest decides who deletes a frame: the container while it holds the frame as a band,
 * otherwise the viewer or the frame itself. Container calls go through AttachedContainer first,
 * since bands can leave without the viewer being told.
 */
#include "framework/views/CAFHierarchyViewer.h"

#include "framework/core/CAFWinApp.h"
#include "framework/dialogs/CAFDialogContainer.h"
#include "framework/views/CHListView.h"
#include "framework/views/CHTreeView.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/CListFrameWithTBs.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/HierarchyNavigation.h"
#include "framework/views/INodeData.h"
#include "mfc/Afx.h"

#include <algorithm>
#include <cstring>

namespace {

// Band flag the viewer adds to every band of its frames.
constexpr UINT kBandFlexible = 0x2;
constexpr UINT kPlainListIconSize = 20;

}  // namespace

// The check comes before AddObserver, so a refused viewer is not left registered with the
// hierarchy.
CAFHierarchyViewer::CAFHierarchyViewer(const CAFHierarchyViewerSettings& settings) : m_settings(settings)
{
    if (!m_settings.root || !m_settings.constructor) throw 0;
    m_settings.root->AddObserver(this);
}

CAFHierarchyViewer::~CAFHierarchyViewer()
{
    if (m_settings.root) m_settings.root->RemoveObserver(this);
    // The frame of a tree alone is the viewer's; bands stay with their container and a frame
    // placed in a dialog with the dialog, neither asking the viewer anything more.
    if (ownsTreeFrame && !HasTree() && m_treeFrame) DestroyTreeFrame();
    LetGoOfFrames();
    DeleteGoneFrames();
}

// Unlinks the frame from its partner as well, so that the surviving frame holds no pointer to it.
// A frame that is neither of the current two is ignored: one the viewer is already destroying or
// has let go of must not be queued for a second delete.
void CAFHierarchyViewer::OnFrameDestroyed(CTreeOrListFrame* frame)
{
    if (frame && frame == m_treeFrame) {
        m_treeFrame = nullptr;
        if (m_listFrame) m_listFrame->SetPartner(nullptr);
    } else if (frame && frame == m_listFrame) {
        m_listFrame = nullptr;
        if (m_treeFrame) m_treeFrame->SetPartner(nullptr);
    } else {
        return;
    }
    // A band's window belongs to the container that holds it, which deletes it; a frame placed
    // elsewhere stays the viewer's to delete once its window is gone.
    if (!HolderOf(frame)) m_goneFrames.push_back(frame);
}

void CAFHierarchyViewer::DeleteGoneFrames()
{
    // The list is swapped out before the deletes, so an entry added while a frame is being deleted
    // goes into the emptied member and does not disturb the loop.
    std::vector<CTreeOrListFrame*> gone;
    gone.swap(m_goneFrames);
    for (CTreeOrListFrame* frame : gone) delete frame;
}

// The group fills the high word and the tree id's low word the rest: group 0x12 with tree id 0x345
// gives 0x120345. Higher bits of the tree id are cut off so that they cannot change the group.
UINT CAFHierarchyViewer::TreeBandId() const { return (m_settings.bandGroup << 16) | (m_settings.treeId & 0xFFFF); }
UINT CAFHierarchyViewer::ListBandId() const { return (m_settings.bandGroup << 16) | (m_settings.listId & 0xFFFF); }

IAFDialogContainer* CAFHierarchyViewer::HolderOf(CTreeOrListFrame* frame) { return frame ? AFBandContainerOf(frame) : nullptr; }

// Compares pointers without dereferencing m_container, and clears it as a side effect once neither
// frame is a band there. Call this before using m_container.
IAFDialogContainer* CAFHierarchyViewer::AttachedContainer()
{
    // Only a container found through a frame's window is asked anything: the pointer kept from
    // Attach may name a container that is gone.
    if (m_container && HolderOf(m_treeFrame) != m_container && HolderOf(m_listFrame) != m_container) m_container = nullptr;
    return m_container;
}

// The frame must not be null, and the caller must already have cleared its member and the partner
// links, because the frame may be deleted on return.
void CAFHierarchyViewer::ReleaseFrame(CTreeOrListFrame* frame)
{
    if (HolderOf(frame)) {
        frame->ForgetViewer();
        return;
    }
    if (frame->m_hWnd) frame->DestroyWindow();
    delete frame;
}

void CAFHierarchyViewer::LetGoOfFrames()
{
    // The pointers are copied here because both members are cleared before the frames are told;
    // the viewer then no longer knows them if a call comes back.
    CTreeOrListFrame* frames[] = {m_treeFrame, m_listFrame};
    if (m_treeFrame) m_treeFrame->SetPartner(nullptr);
    if (m_listFrame) m_listFrame->SetPartner(nullptr);
    m_treeFrame = nullptr;
    m_listFrame = nullptr;
    for (CTreeOrListFrame* frame : frames) {
        if (!frame) continue;
        frame->ForgetViewer();
        // A band's frame is deleted by its container; nobody else knows one outside any.
        if (!HolderOf(frame)) frame->DeleteWithWindow();
    }
}

void CAFHierarchyViewer::DestroyTreeFrame()
{
    CTreeFrame* frame = m_treeFrame;
    // Cleared before the window is destroyed, so that OnFrameDestroyed does not recognise the
    // frame and queue it although ReleaseFrame deletes it.
    m_treeFrame = nullptr;
    if (!frame) return;
    frame->SetPartner(nullptr);
    if (m_listFrame) m_listFrame->SetPartner(nullptr);
    ReleaseFrame(frame);
}

void CAFHierarchyViewer::DestroyListFrame()
{
    CListFrameWithTBs* frame = m_listFrame;
    // Cleared first for the same reason as in DestroyTreeFrame.
    m_listFrame = nullptr;
    if (!frame) return;
    frame->SetPartner(nullptr);
    if (m_treeFrame) m_treeFrame->SetPartner(nullptr);
    ReleaseFrame(frame);
}

// Either frame may be null: the constructor is given both pointers as they are, and partners are
// set only when both exist.
void CAFHierarchyViewer::ConnectFrames()
{
    m_settings.constructor->Init(m_treeFrame, m_listFrame);
    if (m_treeFrame && m_listFrame) {
        m_treeFrame->SetPartner(m_listFrame);
        m_listFrame->SetPartner(m_treeFrame);
    }
    if (m_listFrame) m_listFrame->SetDefaultToolbar(GetDefaultToolbarId());
}

// The tree gets its hierarchy before the root is selected, since the selection refers to a node of
// that hierarchy.
void CAFHierarchyViewer::ShowHierarchy()
{
    if (!m_treeFrame) return;
    m_treeFrame->SetHierarchy(m_settings.root.Get(), m_settings.constructor.Get());
    m_treeFrame->SelectNode(false, m_settings.root->GetRoot(), false, nullptr);
}

bool CAFHierarchyViewer::Attach(IAFDialogContainer* container, UINT groupBandId, UINT treeBandFlags, UINT listBandFlags)
{
    // A viewer serves one container at a time; a second Attach is refused while a frame is still a
    // band of the first.
    if (!container || AttachedContainer()) return false;
    CWnd* parent = container->GetWnd();
    if (!parent || !parent->m_hWnd || !CreateTreeFrame(parent)) return false;
    if (HasList()) CreateListFrame(parent);
    ConnectFrames();
    ShowHierarchy();
    // With a tree id of 0 the tree frame still exists and drives the hierarchy, but gets no band.
    if (HasTree() && m_treeFrame) {
        UINT id = TreeBandId();
        Gdiplus::Bitmap* picture = AFGetBandImage(nullptr, 1, id);
        const int flags = static_cast<int>(treeBandFlags | kBandFlexible), caption = static_cast<int>(m_settings.treeCaptionId);
        // A group id other than 0 adds the frame as a tab of that group; 0 gives it a band of its
        // own.
        if (groupBandId != 0)
            container->AddTab(static_cast<int>(groupBandId), static_cast<int>(id), m_treeFrame, flags, picture, caption);
        else
            container->AddBand(static_cast<int>(id), m_treeFrame, flags, picture, caption);
        m_treeFrame->m_nIDHelp = m_settings.treeId;
    }
    if (HasList() && m_listFrame) {
        UINT id = ListBandId();
        Gdiplus::Bitmap* picture = AFGetBandImage(nullptr, 1, id);
        const int flags = static_cast<int>(listBandFlags | kBandFlexible), caption = static_cast<int>(m_settings.listCaptionId);
        if (groupBandId != 0)
            container->AddTab(static_cast<int>(groupBandId), static_cast<int>(id), m_listFrame, flags, picture, caption);
        else
            container->AddBand(static_cast<int>(id), m_listFrame, flags, picture, caption);
        m_listFrame->m_nIDHelp = m_settings.listId;
    }
    if (m_treeFrame || m_listFrame) {
        // Kept only after the bands were added, because AttachedContainer drops a container that
        // holds neither frame.
        m_container = container;
        UpdateBandIds();
    }
    return m_container != nullptr;
}

bool CAFHierarchyViewer::Detach(IAFDialogContainer* container)
{
    if (!container || container != AttachedContainer()) return false;
    // The bands leave the container (their windows stay where they are) and the viewer forgets
    // both frames; a band dragged into another container stays there.
    if (m_treeFrame) container->RemoveBand(m_treeFrame);
    if (m_listFrame) container->RemoveBand(m_listFrame);
    // Has to follow the RemoveBand calls, which need the frame pointers. A frame that no container
    // holds by now is set to delete itself with its window.
    LetGoOfFrames();
    OnDetached();
    m_container = nullptr;
    return true;
}

// The copy shares the settings but starts without frames, container or mode, and registers itself
// with the hierarchy. The caller owns it.
IHierarchyViewer* CAFHierarchyViewer::Clone() { return new CAFHierarchyViewer(m_settings); }

CTreeFrame* CAFHierarchyViewer::CreateTreeFrameObject()
{
    CAFWinApp* app = AFGetApp();
    return app ? app->CreateTreeFrame(TreeShowsHiddenNodes(), TreeShowsElements(), GetTreeDepth()) : nullptr;
}

CTreeFrame* CAFHierarchyViewer::CreateTreeFrame(CWnd* parent)
{
    CTreeFrame* frame = CreateTreeFrameObject();
    if (!frame) return nullptr;
    // The old frame is replaced only after the new one has its window, so a failure here leaves
    // the current tree frame in place.
    if (!frame->Create(this, parent, HasTree())) {
        delete frame;
        return nullptr;
    }
    DestroyTreeFrame();
    m_treeFrame = frame;
    return frame;
}

CListFrameWithTBs* CAFHierarchyViewer::CreateListFrameObject(bool toolbar, bool details, UINT iconSize)
{
    CAFWinApp* app = AFGetApp();
    return app ? app->CreateListFrame(toolbar, details, iconSize) : nullptr;
}

CListFrameWithTBs* CAFHierarchyViewer::CreateListFrame(CWnd* parent)
{
    // The configured icon size counts only with a toolbar; a plain list uses the fixed size.
    CListFrameWithTBs* frame = CreateListFrameObject(m_settings.listToolbar, m_settings.listDetails,
                                                     m_settings.listToolbar ? m_settings.listIconSize : kPlainListIconSize);
    if (!frame) return nullptr;
    if (m_settings.noToolbarCollection) frame->DisableToolbarCollection();
    if (!frame->Create(this, parent, HasList())) {
        delete frame;
        return nullptr;
    }
    // As with the tree, the former list frame goes only once the new one was created.
    DestroyListFrame();
    m_listFrame = frame;
    if (CHListView* view = frame->GetView()) {
        view->SetHierarchyRoot(m_settings.root.Get());
        view->SetAcceptSymbols(m_settings.acceptSymbols2D, false);
        view->SetAcceptSymbols(m_settings.acceptSymbols3D, true);
        view->ModifyStyle(0, LVS_EDITLABELS);
        if (m_settings.listToolbar) {
            view->ApplyIconSpacing();
        } else {
            CRect client;
            view->GetClientRect(&client);
            int width = client.Width();
            // Spreads the columns over the width, at least 40 pixels each: a width of 250 gives 6
            // columns spaced 41 apart, while a width of 30 gives 1 column and the minimum of 40.
            int columns = std::max(1, width / 40);
            view->GetListCtrl().SetIconSpacing(std::max(width / columns, 40), 55);
        }
    }
    return frame;
}

bool CAFHierarchyViewer::CreateTreeOnly(CWnd* parent, CFont* font)
{
    if (!parent || !CreateTreeFrame(parent)) return false;
    if (font) {
        m_treeFrame->SetFont(font, TRUE);
        if (CHTreeView* view = m_treeFrame->GetView()) view->SetFont(font, TRUE);
    }
    // The constructor is told that there is no list, and no partner is set, so ConnectFrames is
    // not used here.
    m_settings.constructor->Init(m_treeFrame, nullptr);
    ShowHierarchy();
    return true;
}

void CAFHierarchyViewer::DestroyWindows()
{
    // Detach lets go of both frames, which leaves the two destroy calls below nothing to do; they
    // matter for frames placed outside a container.
    if (IAFDialogContainer* container = AttachedContainer()) Detach(container);
    DestroyTreeFrame();
    DestroyListFrame();
    DeleteGoneFrames();
}

void CAFHierarchyViewer::SetMode(UINT mode)
{
    if (!AttachedContainer()) return;
    currentMode = mode;
    // The bands show when the mask contains every bit of the mode. With mask 6, mode 2 shows them
    // and mode 3 hides them, as bit 1 is not in the mask; mode 0 shows them under any mask.
    bool show = (mode & m_settings.modeMask) == mode;
    if (m_treeFrame) m_container->ShowBand(m_treeFrame, show);
    if (m_listFrame) m_container->ShowBand(m_listFrame, show);
}

void CAFHierarchyViewer::SetModeIf(UINT mode, bool expected)
{
    // Switches only if the bands' visibility in the new mode would be the expected one; otherwise
    // the current mode stays.
    if (((mode & m_settings.modeMask) == mode) == expected) SetMode(mode);
}

// Tests the last mode that SetMode accepted. Before that the mode is 0, which counts as not
// hidden.
bool CAFHierarchyViewer::IsHiddenInMode() { return (currentMode & m_settings.modeMask) != currentMode; }

void CAFHierarchyViewer::ExpandBands(bool expand)
{
    // This call also refreshes m_container, so the lines below may use it directly.
    if (!AttachedContainer()) return;
    if (m_treeFrame) m_container->ExpandBand(m_treeFrame, expand);
    if (m_listFrame) m_container->ExpandBand(m_listFrame, expand);
}

void CAFHierarchyViewer::OpenBands(bool tree, bool list)
{
    if (!AttachedContainer()) return;
    if (tree && HasTree() && m_treeFrame) m_container->ExpandBand(m_treeFrame, true);
    if (list && HasList() && m_listFrame) m_container->ExpandBand(m_listFrame, true);
}

void CAFHierarchyViewer::OpenBandsAgain(bool tree, bool list)
{
    if (!AttachedContainer()) return;
    if (tree && HasTree() && m_treeFrame) m_container->OpenBand(m_treeFrame);
    if (list && HasList() && m_listFrame) m_container->OpenBand(m_listFrame);
}

bool CAFHierarchyViewer::AddListNode(void* data, bool is3D)
{
    CHListView* view = m_listFrame ? m_listFrame->GetView() : nullptr;
    return view && view->AddNode(data, is3D, nullptr);
}

UINT CAFHierarchyViewer::GetDefaultToolbarId() { return 0; }
bool CAFHierarchyViewer::Unused13() { return false; }

bool CAFHierarchyViewer::SelectByPath(const CString& path)
{
    if (path.IsEmpty()) return false;
    CHListView* view = m_listFrame ? m_listFrame->GetView() : nullptr;
    if (view) {
        CHierarchyNode* selected = view->GetSelectedNode();
        const char* selectedPath = selected && selected->GetData() ? selected->GetData()->GetPath() : nullptr;
        // The node is already selected in the list, so the views are left as they are. The
        // comparison is case-sensitive.
        if (selectedPath && std::strcmp(selectedPath, path) == 0) return true;
    }
    CHierarchyNode* node = m_settings.root->FindByPath(path);
    if (!node) return false;
    NavigateToNode(m_treeFrame, m_listFrame, true, node, true);
    return true;
}

void CAFHierarchyViewer::Refresh()
{
    if (!m_treeFrame) return;
    // The list is reset before the tree is filled again; the selection afterwards is the root, not
    // the node selected before.
    if (CHListView* view = m_listFrame ? m_listFrame->GetView() : nullptr) view->ResetView();
    ShowHierarchy();
}

void CAFHierarchyViewer::UpdateBandIds()
{
    if (HasTree() && m_treeFrame) m_treeFrame->SetBandId(TreeBandId());
    if (HasList() && m_listFrame) m_listFrame->SetBandId(ListBandId());
}

// Hook for derived viewers: Detach calls it when the frames are already forgotten but m_container
// is still set.
void CAFHierarchyViewer::OnDetached() {}

// Two children are enough. Without children it takes at least two elements, so a single element
// does not count; with exactly one child a single element is enough. One child and no elements
// passes the question on to the node that FindFirstElement returns, and null there ends with
// false.
bool CAFHierarchyViewer::NodeHasContent(CHierarchyNode* node)
{
    if (!node) return false;
    unsigned children = node->GetChildCount();
    if (children >= 2) return true;
    if (children == 0) return node->GetElementCount() > 1;
    if (node->GetElementCount() > 0) return true;
    return NodeHasContent(node->FindFirstElement());
}

bool CAFHierarchyViewer::HasContent()
{
    if (m_settings.constructor->ForcesContent()) return true;
    return NodeHasContent(m_settings.root->GetRoot());
}

// A hierarchy without content needs no list even if the constructor forces one. Otherwise two
// children or six elements at the root call for a list; one child with five elements does not.
bool CAFHierarchyViewer::NeedsList()
{
    if (!HasContent()) return false;
    if (m_settings.constructor->ForcesList()) return true;
    CHierarchyNode* root = m_settings.root->GetRoot();
    return root && (root->GetChildCount() > 1 || root->GetElementCount() > 5);
}

bool CAFHierarchyViewer::HasTree() { return m_settings.treeId != 0; }
bool CAFHierarchyViewer::TreeShowsHiddenNodes() { return false; }
bool CAFHierarchyViewer::TreeShowsElements() { return false; }
// Virtual, so a derived viewer can replace the depth from the settings, as the dialog viewer does.
UINT CAFHierarchyViewer::GetTreeDepth() { return m_settings.treeDepth; }
bool CAFHierarchyViewer::HasList() { return m_settings.listId != 0; }

// Each view is told on its own, so a missing frame or view does not keep the other from being
// updated.
void CAFHierarchyViewer::OnNodeAdded(CHierarchyNode* node)
{
    if (!node) return;
    if (CHTreeView* tree = m_treeFrame ? m_treeFrame->GetView() : nullptr) tree->OnNodeAdded(node);
    if (CHListView* list = m_listFrame ? m_listFrame->GetView() : nullptr) list->OnNodeAdded(node);
}

void CAFHierarchyViewer::OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent)
{
    // A move needs both parents; a call that lacks one is dropped for both views.
    if (!node || !oldParent || !newParent) return;
    if (CHTreeView* tree = m_treeFrame ? m_treeFrame->GetView() : nullptr) tree->OnNodeMoved(node, oldParent, newParent);
    if (CHListView* list = m_listFrame ? m_listFrame->GetView() : nullptr) list->OnNodeMoved(node, oldParent, newParent);
}
