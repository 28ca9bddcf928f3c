/*
 * Keeps a tree of folders and elements in memory and turns it into nodes only when the node model
 * asks for them. Whoever makes a node here also takes a reference on its data and stores the node
 * there, which is how a test gets from data to node. Data added after its siblings were loaded
 * would be missed, so the creating calls then add the node themselves. The source owns the data,
 * builds the hierarchy on top of it and takes the hierarchy down first. Most answers come from
 * fields the test sets, and calls are counted or recorded on the way.
 */
#include "TestHierarchy.h"

#include "framework/views/CNodeImage.h"
#include "gdiplus/Gdiplus.h"

#include <algorithm>

namespace viewtest {

TestData::TestData(TestSource* owner, TestData* parentData, std::string dataName, bool isElement, uint32_t number)
    : source(owner), parent(parentData), name(std::move(dataName)), element(isElement)
{
    id.Data1 = number;
    // Built once from the parent's finished path, for example Root, then Root/A, then Root/A/B. A
    // later rename changes the name but not the path.
    path = parent ? parent->path + "/" + name : name;
}

// Climbs to the nearest ancestor that has a node, then loads one level at a time on the way back.
// For Root/A/B the root's children are loaded first, then A's, and the second load stores B's
// node.
CHierarchyNode* TestData::Node()
{
    if (node) return node;
    if (!parent) return nullptr;
    CHierarchyNode* parentNode = parent->Node();
    if (!parentNode) return nullptr;
    if (element) {
        // The list itself is thrown away. The call matters because LoadElements stores the nodes
        // in their data, and elementNodes keeps them.
        NodeList scratch;
        parentNode->GetElements(&scratch);
    } else {
        parentNode->GetChildCount();
    }
    // Can still be null, for instance for an element whose parent has no element list.
    return node;
}

void TestData::LoadChildren(CHierarchyNode* owner, IHierarchyContext*)
{
    ++loadChildrenCalls;
    for (TestData* folder : folders) {
        auto* child = new CHierarchyNode(folder, owner->GetHierarchy(), owner);
        // Balances the Release the node makes when it goes.
        folder->AddRef();
        folder->node = child;
        owner->children.push_back(child);
    }
}

bool TestData::LoadElements(CHierarchyNode* owner, NodeList* out)
{
    ++loadElementsCalls;
    // The call has been counted by now, so refused requests show up in the counter too.
    if (!hasElementList) return false;
    // The nodes are made once and handed out again on later requests, so an element keeps the same
    // node even when its parent caches nothing.
    if (!elementNodesMade) {
        elementNodesMade = true;
        for (TestData* item : items) {
            auto* child = new CHierarchyNode(item, owner->GetHierarchy(), owner);
            item->AddRef();
            item->node = child;
            elementNodes.push_back(child);
        }
    }
    for (const NodeRef& n : elementNodes) out->push_back(n);
    return true;
}

bool TestData::HasChildren()
{
    ++hasChildrenCalls;
    return !folders.empty();
}

CHierarchyNode* TestData::CreateChild(CHierarchyNode* owner, void* data, bool flag, uint32_t kind, uint32_t)
{
    // Recorded before the refusal, so a refused request also uses up a number: after Symbol 1 and
    // one refusal the next is Symbol 3.
    source->created.push_back({data, flag, kind});
    if (!source->createAnswer) return nullptr;
    TestData* item = source->Element(this, "Symbol " + std::to_string(source->created.size()));
    // As long as no element nodes exist, the first load picks up the new item together with the
    // others.
    if (!elementNodesMade) return item->Node();
    // The element nodes were already made and LoadElements will not look at the items again, so
    // the new node is added by hand.
    auto* child = new CHierarchyNode(item, owner->GetHierarchy(), owner);
    item->AddRef();
    item->node = child;
    elementNodes.push_back(child);
    return child;
}

CHierarchyNode* TestData::CreateNamedChild(CHierarchyNode* owner, const char* childName, int)
{
    TestData* folder = source->Folder(this, childName ? childName : "");
    // The same choice as in CreateChild: an unloaded owner finds the new folder when it loads, a
    // loaded one needs it appended to its children.
    if (!owner->AreChildrenLoaded()) return folder->Node();
    auto* child = new CHierarchyNode(folder, owner->GetHierarchy(), owner);
    folder->AddRef();
    folder->node = child;
    owner->children.push_back(child);
    return child;
}

CHierarchyNode* TestData::FindByPath(CHierarchyNode*, const CString& wanted)
{
    // Searches all data in the order of creation and takes the first match, whatever node was
    // passed in. Finding an entry may load its ancestors.
    for (auto& data : source->all)
        if (data->path == static_cast<const char*>(wanted)) return data->Node();
    return nullptr;
}

bool TestData::GetReference(NodeReference* reference)
{
    if (!hasReference) return false;
    reference->kind = referenceKind;
    reference->index = referenceIndex;
    reference->id = id;
    return true;
}

bool TestData::Validate(bool, bool, bool* wantsSelection)
{
    ++validateCalls;
    // Independent of the answer returned below. The flag is only ever raised here, so the caller
    // must set it to false beforehand.
    if (wantsSelectionOnLoad && wantsSelection) *wantsSelection = true;
    return validateAnswer;
}

const char* TestData::GetText(WORD language, int)
{
    auto it = texts.find(language);
    // The text is copied into a member so that the returned pointer outlives the call. It holds
    // until the next GetText on the same data.
    textBuffer = it == texts.end() ? name : it->second;
    return textBuffer.c_str();
}

bool TestData::Rename(const char* newName)
{
    // The attempt is recorded even if the data then refuses it.
    renames.push_back(newName);
    if (!modifiable) return false;
    name = newName;
    return true;
}

bool TestData::RenameInLanguage(WORD language, const char* newText)
{
    renames.push_back(newText);
    if (!modifiable) return false;
    // Language 0 stands for the name itself, which GetText also uses for languages without a text
    // of their own.
    if (language == 0)
        name = newText;
    else
        texts[language] = newText;
    return true;
}

bool TestData::GetAliases(std::vector<CString>* out)
{
    out->clear();
    for (auto& a : aliases) out->push_back(a.c_str());
    return !aliases.empty();
}

CNodeImage* TestData::GetImage()
{
    if (!picture) return nullptr;
    ++imagesOut;
    // Every call hands out a new copy of the picture, and ReleaseImage takes it back out of the
    // count.
    return CNodeImage::Create(picture->Clone());
}

void TestData::ReleaseImage(CNodeImage** image)
{
    if (*image) --imagesOut;
    ReleaseNodeImage(*image);
}

bool TestData::SetImage(CNodeImage** image)
{
    if (!image || !*image) return false;
    ReleaseNodeImage(storedImage);
    storedImage = *image;
    // The data holds a reference of its own, which is given back when another image replaces it or
    // when the source goes.
    storedImage->AddRef();
    return true;
}

bool TestData::Delete(bool, INodeData*)
{
    ++deleteCalls;
    if (!deleteAnswer) return false;
    if (parent) {
        auto& list = element ? parent->items : parent->folders;
        // Only the parent's lists forget the entry. The object stays in the source's list, so the
        // test can still read its counters.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        parent->elementNodes.RemoveAll(node);
    }
    return true;
}

bool TestData::SetAliasList(std::vector<CString>* in)
{
    aliases.clear();
    for (auto& a : *in) aliases.push_back(static_cast<const char*>(a));
    return true;
}

TestSource::TestSource()
{
    root = make(nullptr, "Root", false);
    hierarchy.Set(new CHierarchy(this));
    auto* rootNode = new CHierarchyNode(root, hierarchy.Get(), nullptr);
    // The root has no parent that would load it, so the steps of LoadChildren are done here by
    // hand.
    root->AddRef();
    root->node = rootNode;
    hierarchy->SetRoot(rootNode);
}

TestSource::~TestSource()
{
    // Goes first because nodes release their data when they are destroyed, and that data is still
    // in place now.
    hierarchy.Reset();
    // Element nodes release their data when they go: the data must outlive them.
    for (auto& data : all) data->elementNodes.clear();
    // Gives back the references taken in SetImage; nothing else releases them for data that still
    // stores an image.
    for (auto& data : all) ReleaseNodeImage(data->storedImage);
}

TestData* TestSource::make(TestData* parent, const std::string& name, bool element)
{
    // The number is the position counted from 1, so Root gets 1 and the next entry 2, which gives
    // each entry its own id.
    all.push_back(std::make_unique<TestData>(this, parent, name, element, static_cast<uint32_t>(all.size() + 1)));
    TestData* data = all.back().get();
    if (parent) (element ? parent->items : parent->folders).push_back(data);
    return data;
}

TestData* TestSource::Folder(TestData* parent, const std::string& name) { return make(parent, name, false); }
TestData* TestSource::Element(TestData* parent, const std::string& name) { return make(parent, name, true); }

void TestSource::GetLanguageNames(CHierarchy*, std::vector<CString>* out)
{
    out->clear();
    out->push_back("Deutsch");
    out->push_back("English");
}

void TestSource::GetLanguages(CHierarchy*, WORD* defaultOut, std::vector<WORD>* list)
{
    *defaultOut = defaultLanguage;
    *list = languages;
}

bool TestSource::AddLanguage(CHierarchy*, WORD language)
{
    added.push_back(language);
    if (addAnswer) languages.push_back(language);
    return addAnswer;
}

bool TestSource::RemoveLanguage(CHierarchy*, WORD language)
{
    removed.push_back(language);
    // A refusal leaves the list as it was, while an accepted removal takes out every copy of the
    // language.
    if (removeAnswer) languages.erase(std::remove(languages.begin(), languages.end(), language), languages.end());
    return removeAnswer;
}

}  // namespace viewtest
