// INodeConstructor: turns the nodes of a hierarchy into the items of the hierarchy views and
// answers the questions by which an application tailors those views (extra list entries,
// stepping between folders, extra commands, languages). Reference counted.
#pragma once

#include "engine/core/tolmVector.h"
#include "framework/views/NodeRef.h"
#include "win32/kernel/Types.h"

class CHierarchyNode;
class CListFrame;
class CListViewItem;
class CMenu;
class CNodeLVItem;
class CTreeFrame;
class CTreeViewItem;

struct INodeConstructor {
    virtual unsigned long AddRef() = 0;                                                         // 1
    // Destroys the constructor when the last reference goes.
    virtual unsigned long Release() = 0;                                                        // 2
    virtual void Destroy() = 0;                                                                 // 3
    virtual void* Unused4() = 0;                                                                // 4
    virtual void Init(CTreeFrame* treeFrame, CListFrame* listFrame) = 0;                        // 5
    virtual void GetFrames(CTreeFrame** treeFrame, CListFrame** listFrame) = 0;                 // 6
    virtual CTreeViewItem* CreateFolderTreeItem(CHierarchyNode* node) = 0;                      // 7
    virtual CTreeViewItem* CreateElementTreeItem(CHierarchyNode* node) = 0;                     // 8
    virtual CListViewItem* CreateFolderListItem(CHierarchyNode* node) = 0;                      // 9
    // Null for a node that gets no list item.
    virtual CListViewItem* CreateElementListItem(CHierarchyNode* node) = 0;                     // 10
    // A cached item of the node, else a new one.
    virtual CListViewItem* GetElementListItem(CHierarchyNode* node) = 0;                        // 11
    // Extra entries of a folder before and after its elements.
    virtual void AddItemsBefore(CHierarchyNode* node, ItolmVector<CListViewItem*>* items) = 0;  // 12
    virtual void AddItemsAfter(CHierarchyNode* node, ItolmVector<CListViewItem*>* items) = 0;   // 13
    // Stepping to a neighbouring folder (direction 0 or 1).
    virtual bool CanStep(int direction, CHierarchyNode* node) = 0;                              // 14
    virtual CHierarchyNode* GetStepTarget(int direction, CHierarchyNode* node) = 0;             // 15
    // A dropped symbol as a new node below the parent; null when none was made.
    virtual CHierarchyNode* CreateNode(CHierarchyNode* parent, void* data, bool flag, uint32_t kind,
                                       uint32_t reserved) = 0;                                  // 16
    virtual bool IsFlatViewAvailable() = 0;                                                     // 17
    virtual bool Unused18() = 0;                                                                // 18
    virtual bool IsMultilingual() = 0;                                                          // 19
    virtual bool CanAddLanguage() = 0;                                                          // 20
    virtual bool CanRemoveLanguage() = 0;                                                       // 21
    virtual WORD GetDisplayLanguage() = 0;                                                      // 22
    virtual void SetDisplayLanguage(WORD language) = 0;                                         // 23
    virtual bool Unused24() = 0;                                                                // 24
    virtual bool Unused25() = 0;                                                                // 25
    virtual void* Unused26() = 0;                                                               // 26
    virtual void* Unused27() = 0;                                                               // 27
    virtual bool ForcesContent() = 0;                                                           // 28
    virtual bool ForcesList() = 0;                                                              // 29
    // Menu items of the list's frame menu from firstId on; the chosen one comes back by index.
    virtual void AppendMenuItems(UINT firstId, CMenu* menu) = 0;                                // 30
    virtual void ExecuteMenuItem(UINT index) = 0;                                               // 31
    // Command A and command B of the list frame.
    virtual bool ShowsCommandA() = 0;                                                           // 32
    virtual bool IsCommandAEnabled() = 0;                                                       // 33
    virtual bool IsCommandAChecked() = 0;                                                       // 34
    virtual void ExecuteCommandA() = 0;                                                         // 35
    virtual bool IsCommandBEnabled() = 0;                                                       // 36
    virtual void ExecuteCommandB() = 0;                                                         // 37
    virtual ~INodeConstructor() = default;                                                      // 38
    virtual bool CacheListItem(CNodeLVItem* item) = 0;                                          // 39
    virtual CNodeLVItem* TakeCachedListItem(CHierarchyNode* node) = 0;                          // 40
    virtual bool IsCachingEnabled() = 0;                                                        // 41
};

using ConstructorRef = CountedRef<INodeConstructor>;
