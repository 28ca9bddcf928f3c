// The node model over the test data source: lazy children, the element cache, walks, deletion,
// toolbar ids, observers of new nodes and the counted pointers.
#include "TestHierarchy.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace viewtest;

namespace {

// Goes through each node to its data, keeping order and duplicates, so one comparison checks what
// a list holds, in which order and how often.
std::vector<std::string> Names(const NodeList& list)
{
    std::vector<std::string> names;
    for (const NodeRef& n : list) names.push_back(n->GetData()->GetName());
    return names;
}

// Several observers can write to one log, and the tag in front of each name tells them apart. The
// log belongs to the test and must outlive the observer. Moves leave no trace.
struct RecordingObserver : hierarchy::IHierarchyObserver {
    explicit RecordingObserver(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
    void OnNodeAdded(CHierarchyNode* node) override { log->push_back(tag + ":" + node->GetData()->GetName()); }
    void OnNodeMoved(CHierarchyNode*, CHierarchyNode*, CHierarchyNode*) override {}
    std::vector<std::string>* log;
    std::string tag;
};

}  // namespace

TEST(NodeModel, ChildrenLoadOnceAndHasChildrenDoesNotLoad)
{
    TestSource source;
    TestData* a = source.Folder(source.Root(), "A");
    source.Folder(a, "A1");
    source.Element(source.Root(), "e");
    CHierarchyNode* root = source.RootNode();

    EXPECT_TRUE(root->HasChildren());
    // The question went to the data source, which answers from its folder list without making a
    // node.
    EXPECT_EQ(source.Root()->hasChildrenCalls, 1);
    EXPECT_EQ(source.Root()->loadChildrenCalls, 0);
    EXPECT_FALSE(root->AreChildrenLoaded());

    // The first count loads the children. The second count and FirstChild reuse them, so the load
    // counter stays at 1 after three questions.
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(root->FirstChild()->GetData(), a);
    EXPECT_EQ(source.Root()->loadChildrenCalls, 1);
    // Once loaded, the list answers.
    EXPECT_TRUE(root->HasChildren());
    EXPECT_EQ(source.Root()->hasChildrenCalls, 1);
    // LoadChildren stored the node in its data, so Node() returns it here without asking the
    // parent again.
    EXPECT_EQ(a->Node()->GetParent(), root);
    EXPECT_EQ(a->Node()->GetHierarchy(), source.Hierarchy());

    // A node whose data source adds no children is not asked again.
    CHierarchyNode* a1 = a->Node()->FirstChild();
    EXPECT_EQ(a1->GetChildCount(), 0u);
    EXPECT_EQ(a1->FirstChild(), nullptr);
    EXPECT_EQ(a1->GetChildCount(), 0u);
    // All three questions above led to a single load, although it added nothing. The -1 makes the
    // check fail, rather than crash, if the node has no data.
    EXPECT_EQ(a1->GetData() ? static_cast<TestData*>(a1->GetData())->loadChildrenCalls : -1, 1);
}

TEST(NodeModel, ElementCacheAsksOnceAndAppends)
{
    // Each pass builds its own source, so the counters start at zero and no cache carries over.
    for (bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "cached" : "asked every time");
        TestSource source;
        TestData* f = source.Folder(source.Root(), "F");
        source.Element(f, "x");
        source.Element(f, "y");
        CHierarchyNode* node = f->Node();
        node->cacheElements = cache ? 1 : 0;

        NodeList out;
        // The list starts with one entry to prove that GetElements appends and does not clear.
        out.push_back(source.RootNode());
        EXPECT_TRUE(node->GetElements(&out));
        EXPECT_TRUE(node->GetElements(&out));
        EXPECT_EQ(Names(out), (std::vector<std::string>{"Root", "x", "y", "x", "y"}));
        EXPECT_EQ(node->GetElementCount(), 2u);
        // Uncached, both GetElements calls and the count each reach the data, which makes 3.
        // Cached, the first call fills the cache and the other two are answered from it.
        EXPECT_EQ(f->loadElementsCalls, cache ? 1 : 3);
    }
}

TEST(NodeModel, NoElementListCountsAsNone)
{
    TestSource source;
    TestData* f = source.Folder(source.Root(), "F");
    // With this flag off LoadElements returns false, which is a different answer from a list that
    // exists but is empty.
    f->hasElementList = false;
    // Both passes use the same node, first without and then with the cache, so a refusal must look
    // the same either way.
    for (bool cache : {false, true}) {
        f->Node()->cacheElements = cache ? 1 : 0;
        NodeList out;
        EXPECT_FALSE(f->Node()->GetElements(&out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(f->Node()->GetElementCount(), 0u);
        EXPECT_EQ(f->Node()->FindFirstElement(), nullptr);
    }
}

TEST(NodeModel, WalksAreDepthFirst)
{
    TestSource source;
    TestData* a = source.Folder(source.Root(), "A");
    TestData* b = source.Folder(source.Root(), "B");
    TestData* a1 = source.Folder(a, "A1");
    source.Element(source.Root(), "r");
    source.Element(a1, "a1x");
    source.Element(a, "ax");
    source.Element(b, "bx");

    NodeList all;
    source.RootNode()->CollectAllElements(&all);
    // A node's own elements come before those of its child folders: ax precedes a1x although a1x
    // was added first. B follows once everything below A is done.
    EXPECT_EQ(Names(all), (std::vector<std::string>{"r", "ax", "a1x", "bx"}));

    // Without elements of its own, the first element below the first child that has one.
    EXPECT_EQ(std::string(a->Node()->FindFirstElement()->GetData()->GetName()), "ax");
    // LoadElements checks this flag before it looks at nodes already made, so A now has no
    // elements to offer and the search goes down to A1.
    a->hasElementList = false;
    EXPECT_EQ(std::string(a->Node()->FindFirstElement()->GetData()->GetName()), "a1x");
}

TEST(NodeModel, RootIsNeverHidden)
{
    TestSource source;
    TestData* a = source.Folder(source.Root(), "A");
    // Both nodes get the same call, so the different answers below come from the position in the
    // tree alone.
    source.RootNode()->SetHidden(true);
    a->Node()->SetHidden(true);
    EXPECT_FALSE(source.RootNode()->IsHiddenInViews());
    EXPECT_TRUE(a->Node()->IsHiddenInViews());
    a->Node()->SetHidden(false);
    EXPECT_FALSE(a->Node()->IsHiddenInViews());
}

TEST(NodeModel, DeleteRemovesEveryEntryOrNothing)
{
    TestSource source;
    TestData* a = source.Folder(source.Root(), "A");
    source.Folder(source.Root(), "B");
    TestData* x = source.Element(source.Root(), "x");
    CHierarchyNode* root = source.RootNode();
    // The cache is switched on before the count below, which fills it with x. The last part of the
    // test needs that filled cache.
    root->cacheElements = 1;
    EXPECT_EQ(root->GetElementCount(), 1u);

    // Asking for A's node also loads the root's children, so the entry pushed next joins a list
    // that already holds A and B.
    NodeRef aNode(a->Node());
    root->children.push_back(aNode);  // listed twice
    ASSERT_EQ(root->GetChildCount(), 3u);

    // The data refuses before it changes its own lists, and the node must then leave the parent's
    // list alone: A, B, A stay as they are.
    a->deleteAnswer = false;
    EXPECT_FALSE(aNode->Delete(true));
    EXPECT_EQ(root->GetChildCount(), 3u);

    a->deleteAnswer = true;
    EXPECT_TRUE(aNode->Delete(true));
    // Both entries for A are gone, not just the first one found, and B between them stays.
    EXPECT_EQ(Names(root->children), (std::vector<std::string>{"B"}));

    // An element leaves the parent's cache too.
    NodeRef xNode(x->Node());
    EXPECT_TRUE(xNode->Delete(true));
    // The cache answers this count, so 0 shows that the entry left the node's cache and not only
    // the data's list.
    EXPECT_EQ(root->GetElementCount(), 0u);
    // The root has no parent: its data decides alone.
    EXPECT_TRUE(root->Delete(false));
}

TEST(NodeModel, ToolbarIdComesFromTheNearestAncestor)
{
    TestSource source;
    TestData* a = source.Folder(source.Root(), "A");
    TestData* a1 = source.Folder(a, "A1");
    TestData* a11 = source.Folder(a1, "A11");
    source.Root()->toolbarId = 7;
    a->toolbarId = 9;
    // A11 and A1 have the id 0, which means none, so the search climbs to A and stops at 9 before
    // it reaches the root's 7.
    EXPECT_EQ(a11->Node()->GetToolbarId(), 9u);
    a->toolbarId = 0;
    // With A back at 0 the climb goes one step further and ends at the root.
    EXPECT_EQ(a11->Node()->GetToolbarId(), 7u);
    a11->toolbarId = 3;
    // The node's own id comes before that of an ancestor.
    EXPECT_EQ(a11->Node()->GetToolbarId(), 3u);
    source.Root()->toolbarId = 0;
    // Neither A nor the root has an id, so the climb runs out and the answer is 0.
    EXPECT_EQ(a->Node()->GetToolbarId(), 0u);
}

TEST(NodeModel, NewNodesReachTheObserversInOrder)
{
    TestSource source;
    TestData* f = source.Folder(source.Root(), "F");
    std::vector<std::string> log;
    // Both write to the same log, so it shows the order between the observers as well as the order
    // of the nodes.
    RecordingObserver first(&log, "1"), second(&log, "2");
    source.Hierarchy()->AddObserver(&first);
    source.Hierarchy()->AddObserver(&second);

    int symbol = 0;
    // The symbol is passed as a plain pointer that the data only records. This is the first
    // creation request, hence the name Symbol 1.
    CHierarchyNode* made = f->Node()->CreateChild(&symbol, true, 4, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetParent(), f->Node());
    EXPECT_EQ(source.created.back().kind, 4u);
    CHierarchyNode* folder = f->Node()->CreateNamedChild("New", 0);
    ASSERT_NE(folder, nullptr);
    // Each new node reaches both observers before the next one is made, in the order in which they
    // were added.
    EXPECT_EQ(log, (std::vector<std::string>{"1:Symbol 1", "2:Symbol 1", "1:New", "2:New"}));

    source.createAnswer = false;
    EXPECT_EQ(f->Node()->CreateChild(&symbol, false, 0, 0), nullptr);
    // The refused request produced no node, so the log keeps its four entries.
    EXPECT_EQ(log.size(), 4u);
    // The observers are locals declared after the source and go before it. Taking them out keeps
    // the hierarchy from holding pointers to dead objects.
    source.Hierarchy()->RemoveObserver(&first);
    source.Hierarchy()->RemoveObserver(&second);
}

TEST(NodeModel, FindByPathAskTheRootsData)
{
    TestSource source;
    TestData* a = source.Folder(source.Root(), "A");
    TestData* b = source.Folder(a, "B");
    // A path is the names from the root down, joined by slashes. Neither A nor B has a node before
    // this line; asking for B's node makes both.
    EXPECT_EQ(source.Hierarchy()->FindByPath("Root/A/B"), b->Node());
    EXPECT_EQ(source.Hierarchy()->FindByPath("Root/C"), nullptr);
    std::vector<CString> names;
    source.Hierarchy()->GetLanguageNames(&names);
    EXPECT_EQ(names.size(), 2u);
}

namespace {

// Counts a call before it throws, so failed attempts are counted too. Release returns a fixed 5, a
// value that can be recognised when the pointer passes it on.
struct ThrowingCounted {
    unsigned long AddRef()
    {
        ++adds;
        if (throwing) throw std::runtime_error("add");
        return adds;
    }
    unsigned long Release()
    {
        ++releases;
        if (throwing) throw std::runtime_error("release");
        return 5;
    }
    int adds = 0, releases = 0;
    bool throwing = false;
};

}  // namespace

TEST(NodeModel, CountedPointersSwallowFailuresAndKeepSelfAssignment)
{
    ThrowingCounted a, b;
    CountedRef<ThrowingCounted> p(&a);
    CountedRef<ThrowingCounted> q(&a);
    EXPECT_EQ(a.adds, 2);
    p = q;  // the same object: nothing happens
    EXPECT_EQ(a.adds, 2);
    EXPECT_EQ(a.releases, 0);
    // With false the pointer takes over a reference without adding one, so the count for b stays
    // at 0.
    CountedRef<ThrowingCounted> r(&b, false);
    EXPECT_EQ(b.adds, 0);
    // The assignment takes one reference on b and gives back p's reference on a. q still holds a.
    p = r;
    EXPECT_EQ(b.adds, 1);
    EXPECT_EQ(a.releases, 1);
    // Reset hands back what Release returned.
    EXPECT_EQ(q.Reset(), 5u);

    // From here on both calls on b throw, so the construction below already has to swallow a
    // failing AddRef.
    b.throwing = true;
    CountedRef<ThrowingCounted> s(&b);
    EXPECT_EQ(s.Reset(), 0u);  // a failing Release counts as 0
    EXPECT_EQ(s.Get(), nullptr);
    // p and r still point to b and release it at the end of the test, so b goes back to normal
    // first.
    b.throwing = false;
}
