// INodeData: a node's implementation, supplied by the data source behind a hierarchy. The views
// call the operations below and rely on what their comments say; the positions marked unused are
// called by no view and only keep the order of the interface.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <vector>

class CHierarchyNode;
class CNodeImage;
class NodeList;
struct IHierarchyContext;

// What the reference commands of the node items put together.
struct NodeReference {
    uint32_t kind = 0;
    uint32_t index = 0;
    CString text;
    GUID id = {};
};

// Completes a reference record that GetReference filled.
struct INodeReferenceCompleter {
    virtual void Complete(NodeReference* in, NodeReference* out, int flags) = 0;

protected:
    ~INodeReferenceCompleter() = default;
};

struct INodeData {
    virtual unsigned long AddRef() = 0;                                                      // 1
    virtual unsigned long Release() = 0;                                                     // 2
    virtual void Unused3() {}                                                                // 3
    // Appends the node's child nodes to its `children` (each with the node as parent and the
    // node's hierarchy); called at most once per node.
    virtual void LoadChildren(CHierarchyNode* node, IHierarchyContext* context) = 0;        // 4
    // Appends the node's elements; false: the node has no element list.
    virtual bool LoadElements(CHierarchyNode* node, NodeList* out) = 0;                     // 5
    // Asked while the child list is not loaded.
    virtual bool HasChildren() = 0;                                                          // 6
    // A dropped symbol as a new child (kind 4 for 3D symbols, 0 otherwise); null on failure.
    virtual CHierarchyNode* CreateChild(CHierarchyNode* parent, void* data, bool flag, uint32_t kind,
                                        uint32_t reserved) = 0;                              // 7
    virtual void Unused8() {}                                                                // 8
    virtual void Unused9() {}                                                                // 9
    virtual void Unused10() {}                                                               // 10
    virtual void Unused11() {}                                                               // 11
    virtual CHierarchyNode* CreateNamedChild(CHierarchyNode* parent, const char* name, int flags) = 0;  // 12
    virtual CHierarchyNode* FindByPath(CHierarchyNode* root, const CString& path) = 0;     // 13
    // Fills kind, index and id; false: the node has no reference.
    virtual bool GetReference(NodeReference* reference) = 0;                                 // 14
    virtual INodeReferenceCompleter* GetReferenceCompleter() = 0;                            // 15
    virtual void Refresh() = 0;                                                              // 16
    virtual bool Validate(bool save, bool silent, bool* wantsSelection) = 0;                 // 17
    virtual void OnSelected() = 0;                                                           // 18
    virtual void Unused19() {}                                                               // 19
    // Never null.
    virtual const char* GetName() = 0;                                                       // 20
    // The display text in a language (0: the default language).
    virtual const char* GetText(WORD language, int fallback) = 0;                            // 21
    virtual const char* GetTreeText2() = 0;                                                  // 22
    virtual const char* GetTreeText3() = 0;                                                  // 23
    virtual const char* GetPath() = 0;                                                       // 24
    virtual bool Rename(const char* newName) = 0;                                            // 25
    virtual bool RenameInLanguage(WORD language, const char* newText) = 0;                   // 26
    virtual void Unused27() {}                                                               // 27
    virtual void Unused28() {}                                                               // 28
    virtual void Unused29() {}                                                               // 29
    virtual void GetDescription(CString* out) = 0;                                           // 30
    virtual bool GetAliases(std::vector<CString>* out) = 0;                                  // 31
    // The node's picture or null; given back with ReleaseImage.
    virtual CNodeImage* GetImage() = 0;                                                      // 32
    virtual void ReleaseImage(CNodeImage** image) = 0;                                       // 33
    // Stores a new picture. The data source takes what it keeps (it may take the object over and
    // clear the pointer, or add a reference); the caller releases what the pointer still holds.
    virtual bool SetImage(CNodeImage** image) = 0;                                           // 34
    // The list asks for the image index when it draws instead of storing it with the entry.
    virtual bool IsDeferredImage() = 0;                                                      // 35
    virtual void Unused36() {}                                                               // 36
    virtual void Unused37() {}                                                               // 37
    virtual const GUID* GetId() = 0;                                                         // 38
    virtual bool IsModifiable() = 0;                                                         // 39
    virtual bool CanDelete() = 0;                                                            // 40
    virtual bool Delete(bool flag, INodeData* parentData) = 0;                               // 41
    virtual void Unused42() {}                                                               // 42
    virtual void Unused43() {}                                                               // 43
    virtual void Unused44() {}                                                               // 44
    virtual void Unused45() {}                                                               // 45
    // 0: none (the parent's toolbar applies).
    virtual uint32_t GetToolbarId() = 0;                                                     // 46
    virtual void Unused47() {}                                                               // 47
    virtual bool GetToolbarFlag() = 0;                                                       // 48
    virtual void Unused49() {}                                                               // 49
    virtual void Unused50() {}                                                               // 50
    virtual void Unused51() {}                                                               // 51
    virtual void Unused52() {}                                                               // 52
    virtual void Unused53() {}                                                               // 53
    virtual void Unused54() {}                                                               // 54
    virtual void Unused55() {}                                                               // 55
    virtual bool Execute(CHierarchyNode* node) = 0;                                          // 56
    virtual void Unused57() {}                                                               // 57
    virtual void Unused58() {}                                                               // 58
    virtual void Unused59() {}                                                               // 59
    virtual void Unused60() {}                                                               // 60
    // True for an element (a leaf that the tree never shows), false for a folder.
    virtual bool IsElement() = 0;                                                            // 61
    virtual void Unused62() {}                                                               // 62
    virtual void Unused63() {}                                                               // 63
    virtual void Unused64() {}                                                               // 64
    virtual void Unused65() {}                                                               // 65
    virtual void Unused66() {}                                                               // 66
    virtual void Unused67() {}                                                               // 67
    virtual void Unused68() {}                                                               // 68
    virtual void Unused69() {}                                                               // 69
    virtual void Unused70() {}                                                               // 70
    virtual bool HasAliases(int kind) = 0;                                                   // 71
    virtual void GetAliasList(std::vector<CString>* out) = 0;                                // 72
    virtual bool SetAliasList(std::vector<CString>* in) = 0;                                 // 73

protected:
    ~INodeData() = default;
};
