// CListFrameWithTBs: a list frame with a collection of per-node toolbars, one of which shows
// beside the list for the folder on display.
#pragma once

#include "framework/views/CListFrame.h"

class CAFToolbarCollection;

class CListFrameWithTBs : public CListFrame {
    DECLARE_DYNAMIC(CListFrameWithTBs)
public:
    CListFrameWithTBs(bool hasToolbar, bool details, UINT iconSize);
    ~CListFrameWithTBs() override;

    // The node toolbar shows before the folder, after a selection and on focus.
    void ShowFolder(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode) override;
    void ItemSelected(bool record, CHierarchyNode* node) override;
    void ItemFocused(CHierarchyNode* node) override;

    virtual UINT GetNodeToolbarId(CHierarchyNode* node);
    // No node toolbars from now on.
    virtual void DisableToolbarCollection();
    virtual CAFToolbarCollection* CreateToolbarCollection();

    void ShowNodeToolbar(CHierarchyNode* node);
    void SetDefaultToolbar(UINT id);
    // The collection, made on first need unless it was disabled.
    CAFToolbarCollection* GetToolbarCollection();
    bool IsCollectionDisabled() const { return collectionDisabled; }

protected:
    CAFToolbarCollection* m_collection = nullptr;
    bool collectionDisabled = false;

    DECLARE_MESSAGE_MAP()
};
