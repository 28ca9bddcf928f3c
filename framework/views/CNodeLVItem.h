// CNodeLVItem: a list entry for a node with the node commands of its context menu: rename,
// delete, properties, pictures, aliases and the node's reference.
#pragma once

#include "framework/views/CNodeLVItemBase.h"

class CNodeImage;
struct INodeConstructor;

class CNodeLVItem : public CNodeLVItemBase {
public:
    CNodeLVItem(CHierarchyNode* node, CTreeFrame* treeFrame, CListFrame* listFrame);

    // CViewItem.
    bool IsCommandSupported(UINT id) override;
    bool ExecuteCommand(UINT id) override;
    // CListViewItem.
    bool IsOwnedByView() override;
    bool CanEditLabel() override;
    bool AcceptLabel(const char* text) override;
    void OnSelected(bool flag) override;
    void OnFocused() override;
    void OnDeselected() override;
    void Open() override;
    void OnShown(LPARAM a, LPARAM b) override;
    void Refresh() override;

    virtual void Redraw();
    // The node's name (and its first alias) in the status bar of the list frame's main frame.
    virtual void UpdateStatusText();
    virtual bool CanChoosePicture();
    virtual bool CanEditAliases();
    virtual bool CanReserved2237();
    virtual bool CanReserved2238();
    virtual bool CanUseFirstEntryPicture();
    virtual bool CanReserved2223();
    virtual bool CanReserved2227();
    virtual bool CanNewEntry();
    virtual bool CanExecute();
    // Starts editing the entry's label.
    virtual bool Rename();
    virtual bool ChoosePicture();
    virtual bool EditAliases();
    virtual bool DoReserved2237();
    virtual bool DoReserved2238();
    virtual bool UseFirstEntryPicture();
    // Deletes the node and the entry (and with it this item).
    virtual bool Delete();
    virtual bool ShowProperties();
    virtual bool DoReserved2223();
    virtual bool DoReserved2227();
    virtual bool NewEntry();
    virtual bool Execute();
    virtual bool AllowsCaching();

protected:
    // Both the left Shift key and Ctrl are down: the reference commands show.
    static bool ReferenceKeysDown();
    // Whether the node answers the reference commands.
    bool HasReference();
    // The reference commands: shown in a message box or put on the clipboard.
    bool ShowReference(bool copy);
    // The folder dialog with the node's name and picture; true when it ended with OK.
    bool EditFolderProperties();
    // Gives the picture to the node's data and releases what is left of it.
    bool StorePicture(CNodeImage* picture);

    INodeConstructor* m_cachingConstructor = nullptr;
    // A label edit asked for by the rename command, which the list allows even where editing
    // in place is not.
    bool m_renaming = false;
};
