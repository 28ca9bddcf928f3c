// CAFHierarchyViewer: a tree frame with the folders of a hierarchy and a list frame with the
// content of the selected folder, made together, kept in step and placed as two bands of a dialog
// container. It watches the hierarchy so that new and moved nodes appear in both views.
#pragma once

#include "framework/views/CAFHierarchyViewerSettings.h"
#include "framework/views/CHierarchy.h"
#include "framework/views/IHierarchyViewer.h"

#include <vector>

class CHierarchyNode;
class CTreeOrListFrame;

class CAFHierarchyViewer : public IHierarchyViewer, public hierarchy::IHierarchyObserver {
public:
    // Copies the settings and registers with the hierarchy; throws an int when the root or the
    // constructor is missing.
    explicit CAFHierarchyViewer(const CAFHierarchyViewerSettings& settings);
    CAFHierarchyViewer(const CAFHierarchyViewer&) = delete;
    CAFHierarchyViewer& operator=(const CAFHierarchyViewer&) = delete;
    // Unregisters and destroys the frames it still has.
    ~CAFHierarchyViewer() override;

    bool Attach(IAFDialogContainer* container, UINT groupBandId, UINT treeBandFlags, UINT listBandFlags) override;
    bool Detach(IAFDialogContainer* container) override;
    IHierarchyViewer* Clone() override;
    bool CreateTreeOnly(CWnd* parent, CFont* font) override;
    void DestroyWindows() override;
    void SetMode(UINT mode) override;
    void SetModeIf(UINT mode, bool expected) override;
    void ExpandBands(bool expand) override;
    bool AddListNode(void* data, bool is3D) override;
    UINT GetDefaultToolbarId() override;
    bool IsHiddenInMode() override;
    bool Unused13() override;
    bool SelectByPath(const CString& path) override;
    void Refresh() override;
    void UpdateBandIds() override;
    void OnDetached() override;
    void OpenBands(bool tree, bool list) override;
    void OpenBandsAgain(bool tree, bool list) override;
    bool HasContent() override;
    bool NeedsList() override;
    bool HasTree() override;
    bool TreeShowsHiddenNodes() override;
    bool TreeShowsElements() override;
    UINT GetTreeDepth() override;
    bool HasList() override;
    CListFrameWithTBs* CreateListFrameObject(bool toolbar, bool details, UINT iconSize) override;
    CListFrameWithTBs* CreateListFrame(CWnd* parent) override;
    CTreeFrame* CreateTreeFrame(CWnd* parent) override;
    CTreeFrame* CreateTreeFrameObject() override;

    // hierarchy::IHierarchyObserver.
    void OnNodeAdded(CHierarchyNode* node) override;
    void OnNodeMoved(CHierarchyNode* node, CHierarchyNode* oldParent, CHierarchyNode* newParent) override;

    const CAFHierarchyViewerSettings& GetSettings() const { return m_settings; }
    CTreeFrame* GetTreeFrame() const { return m_treeFrame; }
    CListFrameWithTBs* GetListFrame() const { return m_listFrame; }
    // The attached container, while one of the frames is still its band.
    IAFDialogContainer* GetContainer() { return AttachedContainer(); }
    UINT GetCurrentMode() const { return currentMode; }

    // A frame's window is going down: the viewer forgets the frame. The frame of a band is
    // deleted by its container (also one that the band was dragged to); any other is deleted by
    // the viewer later.
    void OnFrameDestroyed(CTreeOrListFrame* frame);

protected:
    // Partners, the default node toolbar and the hierarchy in the tree, as every placement needs.
    void ConnectFrames();
    // The tree shows the hierarchy and selects its root.
    void ShowHierarchy();
    // Whether the node offers anything to look at.
    static bool NodeHasContent(CHierarchyNode* node);
    UINT TreeBandId() const;
    UINT ListBandId() const;
    void DestroyTreeFrame();
    void DestroyListFrame();
    void DeleteGoneFrames();
    // The container that holds a frame as a band now: the attached one, or another that the band
    // was dragged to. Asked of the windows, so that it is known however the band left.
    static IAFDialogContainer* HolderOf(CTreeOrListFrame* frame);
    // The attached container while one of the frames is its band; once none is (the bands were
    // dragged away or removed, and the container may be gone since), the viewer is detached.
    IAFDialogContainer* AttachedContainer();
    // Lets go of a frame the viewer destroys: a frame outside any container is destroyed; a band
    // that a container holds stays that container's, no longer tied to the viewer.
    void ReleaseFrame(CTreeOrListFrame* frame);
    // Forgets both frames, which forget the viewer and each other: bands stay their container's,
    // any other frame deletes itself when its window goes.
    void LetGoOfFrames();

    CTreeFrame* m_treeFrame = nullptr;
    CListFrameWithTBs* m_listFrame = nullptr;
    IAFDialogContainer* m_container = nullptr;
    CAFHierarchyViewerSettings m_settings;
    UINT currentMode = 0;
    bool ownsTreeFrame = true;
    // Frames whose windows went down with an ancestor, deleted by the viewer.
    std::vector<CTreeOrListFrame*> m_goneFrames;
};
