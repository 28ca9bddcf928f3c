// An in-memory data source for the node model: folders and elements described by the test, nodes
// made lazily as the views ask for them, and counters of the calls the views make.
#pragma once

#include "framework/views/CHierarchy.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/IHierarchyContext.h"
#include "framework/views/INodeData.h"

#include <map>

namespace Gdiplus {
class Image;
}
#include <memory>
#include <string>
#include <vector>

namespace viewtest {

class TestSource;

// One folder or element of the described tree. The source owns it, and parent, folders and items
// are plain pointers within that tree. Its public fields serve both ways: the test sets the
// answers and reads back what was asked.
class TestData final : public INodeData {
public:
    TestData(TestSource* source, TestData* parent, std::string name, bool element, uint32_t number);

    unsigned long AddRef() override { return ++refs; }
    // The node releases its data when it goes.
    unsigned long Release() override
    {
        // The count does not decide the object's life, since the source owns it. Reaching 0 only
        // means that the node is gone and the pointer to it must be forgotten.
        if (--refs == 0) node = nullptr;
        return refs;
    }
    void LoadChildren(CHierarchyNode* node, IHierarchyContext* context) override;
    // Appends to the list without clearing it. False means there is no element list at all, true
    // with nothing added means an empty one.
    bool LoadElements(CHierarchyNode* node, NodeList* out) override;
    bool HasChildren() override;
    CHierarchyNode* CreateChild(CHierarchyNode* parent, void* data, bool flag, uint32_t kind, uint32_t reserved) override;
    CHierarchyNode* CreateNamedChild(CHierarchyNode* parent, const char* name, int flags) override;
    CHierarchyNode* FindByPath(CHierarchyNode* root, const CString& path) override;
    bool GetReference(NodeReference* reference) override;
    INodeReferenceCompleter* GetReferenceCompleter() override { return completer; }
    void Refresh() override { ++refreshCalls; }
    bool Validate(bool save, bool silent, bool* wantsSelection) override;
    void OnSelected() override { ++selectedCalls; }
    const char* GetName() override { return name.c_str(); }
    // The result points into a buffer that the next call on the same data overwrites.
    const char* GetText(WORD language, int fallback) override;
    const char* GetTreeText2() override { return ""; }
    const char* GetTreeText3() override { return ""; }
    const char* GetPath() override { return path.c_str(); }
    bool Rename(const char* newName) override;
    bool RenameInLanguage(WORD language, const char* newText) override;
    void GetDescription(CString* out) override { *out = description.c_str(); }
    bool GetAliases(std::vector<CString>* out) override;
    CNodeImage* GetImage() override;
    void ReleaseImage(CNodeImage** image) override;
    bool SetImage(CNodeImage** image) override;
    bool IsDeferredImage() override { return deferredImage; }
    const GUID* GetId() override { return &id; }
    bool IsModifiable() override { return modifiable; }
    bool CanDelete() override { return canDelete; }
    bool Delete(bool flag, INodeData* parentData) override;
    uint32_t GetToolbarId() override { return toolbarId; }
    bool GetToolbarFlag() override { return toolbarFlag; }
    // The comma operator counts the call first and then answers true.
    bool Execute(CHierarchyNode*) override { return ++executeCalls, true; }
    bool IsElement() override { return element; }
    // Answered by its own flag, so it can differ from what the alias list really holds.
    bool HasAliases(int) override { return hasAliases; }
    void GetAliasList(std::vector<CString>* out) override { GetAliases(out); }
    bool SetAliasList(std::vector<CString>* in) override;

    // The node of this data (made, and its ancestors' children loaded, on demand).
    CHierarchyNode* Node();

    TestSource* source;
    TestData* parent;
    std::string name;
    // Fixed at construction, and what FindByPath compares with.
    std::string path;
    bool element;
    GUID id = {};
    // Folders in the order they were added, which is also the order in which their nodes appear.
    std::vector<TestData*> folders;
    std::vector<TestData*> items;
    bool hasElementList = true;
    // Not a counted reference. It is set wherever a node is made and cleared in Release.
    CHierarchyNode* node = nullptr;  // while one exists
    NodeList elementNodes;           // the element nodes, made on the first request
    // A flag of its own is needed because an empty elementNodes can also mean a folder without
    // elements that was already asked.
    bool elementNodesMade = false;

    // What the data answers.
    bool modifiable = true;
    bool canDelete = true;
    bool deleteAnswer = true;
    bool deferredImage = false;
    bool validateAnswer = true;
    // Makes Validate raise the caller's selection flag, whatever validateAnswer says.
    bool wantsSelectionOnLoad = false;
    bool hasAliases = false;
    bool hasReference = false;
    uint32_t referenceKind = 0, referenceIndex = 0;
    INodeReferenceCompleter* completer = nullptr;
    uint32_t toolbarId = 0;
    bool toolbarFlag = false;
    std::string description;
    std::vector<std::string> aliases;
    std::map<WORD, std::string> texts;  // display texts by language; the name otherwise
    // GetImage gives out copies of this picture; without one it returns null and counts nothing.
    std::shared_ptr<Gdiplus::Image> picture;
    CNodeImage* storedImage = nullptr;  // what SetImage was given (the data's own reference)

    // What the views asked.
    unsigned long refs = 0;
    int loadChildrenCalls = 0, loadElementsCalls = 0, hasChildrenCalls = 0, refreshCalls = 0, selectedCalls = 0;
    // Unlike the other counters, imagesOut also goes down: it is back at 0 once every image handed
    // out has been released.
    int validateCalls = 0, executeCalls = 0, deleteCalls = 0, imagesOut = 0;
    // Every new name that was asked for, including those refused because the data is not
    // modifiable.
    std::vector<std::string> renames;

private:
    std::string textBuffer;
};

// Owns the data and the hierarchy, and is the context the hierarchy is created with. The test adds
// folders and elements here and reaches their nodes through Node().
class TestSource : public IHierarchyContext {
public:
    TestSource();
    ~TestSource();

    TestData* Root() { return root; }
    TestData* Folder(TestData* parent, const std::string& name);
    TestData* Element(TestData* parent, const std::string& name);
    CHierarchy* Hierarchy() { return hierarchy.Get(); }
    // The root's node is made by the constructor, so it is there before the test asks for
    // anything.
    CHierarchyNode* RootNode() { return hierarchy->GetRoot(); }

    void GetLanguageNames(CHierarchy*, std::vector<CString>* out) override;
    void GetLanguages(CHierarchy*, WORD* defaultLanguage, std::vector<WORD>* list) override;
    bool AddLanguage(CHierarchy*, WORD language) override;
    bool RemoveLanguage(CHierarchy*, WORD language) override;

    // Held by pointer, so the addresses given to the test stay valid while the list grows. Deleted
    // entries stay here until the source goes.
    std::vector<std::unique_ptr<TestData>> all;
    WORD defaultLanguage = 0x0407;
    std::vector<WORD> languages;
    // A refused language request is still recorded in added or removed, but leaves the language
    // list unchanged.
    bool addAnswer = true, removeAnswer = true;
    std::vector<WORD> added, removed;
    // Symbols dropped on folders: what CreateChild was given.
    struct Created {
        // Kept as it was passed in and not read through, so a test may hand in the address of
        // anything.
        void* data;
        bool flag;
        uint32_t kind;
    };
    // Its size also numbers the symbols: the name of a new one is built from the count after its
    // request was recorded.
    std::vector<Created> created;
    bool createAnswer = true;

private:
    // Also enters the new data in its parent's folders or items. The root is the one entry made
    // without a parent.
    TestData* make(TestData* parent, const std::string& name, bool element);
    TestData* root;
    HierarchyRef hierarchy;
};

}  // namespace viewtest
