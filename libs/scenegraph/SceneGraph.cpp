/*
 * Loads VRML files into one tree, walks it and tracks which bindable nodes are in force. load()
 * checks the head of the file, lets a VRML97Parser report into mParserResult and hands a
 * successful parse to adoptParsedScene(), which takes over its contents, initialises and binds.
 * Searching, counting and initialising share the walk made by getNodes() and nextNode(). The
 * bindable stacks and the routes hold plain pointers to nodes, so clear() empties them before it
 * deletes any node.
 */
#include "libs/scenegraph/SceneGraph.h"

#include "libs/scenegraph/BindableNodes.h"
#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Proto.h"
#include "libs/scenegraph/SceneLoadFromBuffer.h"
#include "libs/scenegraph/VRML97Parser.h"

#include <algorithm>
#include <iterator>

namespace CyberX3D {

namespace {

// The hidden parent of the top-level nodes.
class RootNode final : public Node {
public:
    RootNode() { mChildren = addField<MFNode>("children", FieldAccess::ExposedField); }
    NodeType getType() const override { return NodeType::Root; }
    MFNode* getChildrenField() const { return mChildren; }
    // Deletes the top-level nodes. Allocates nothing: a scene graph is deleted also on a thread
    // of its own, where memory may have run out.
    void deleteChildren()
    {
        // The field only refers to the nodes, so it is emptied first and is not left with pointers
        // to deleted ones.
        mChildren->clear();
        deleteChildNodes();
    }

protected:
    Node* createEmptyNode() const override { return new RootNode(); }

private:
    MFNode* mChildren;
};

}  // namespace

SceneGraph::SceneGraph() : mRoot(new RootNode())
{
}

SceneGraph::~SceneGraph()
{
    // clear() reaches the top-level nodes through mRoot, so the root itself must go last.
    clear();
    delete mRoot;
}

void SceneGraph::clear()
{
    mBackgrounds.clear();
    mFogs.clear();
    mNavigationInfos.clear();
    mViewpoints.clear();
    mRoutes.clear();
    static_cast<RootNode*>(mRoot)->deleteChildren();
    for (Node* node : mDetachedNodes)
        delete node;
    mDetachedNodes.clear();
    // Declarations go after the nodes, because an ExternProtoInstanceNode is tied to its Proto by
    // pointer.
    mProtos.clear();
}

bool SceneGraph::load(const char* fileName, bool initialize, ParserCallback callback, void* callbackData)
{
    mParserResult.clear();
    if (!fileName || GetFileHeadFormat(fileName) != kBufferFormatVRML) {
        mParserResult.setReason(ParseReason::NotVrmlFile, {fileName ? fileName : "(no name)"});
        return false;
    }
    VRML97Parser parser;
    parser.setParserResult(&mParserResult);
    mParserResult.ok = parser.load(fileName, callback, callbackData);
    // A failed parse ends here, before anything is taken over, so the nodes held earlier remain. A
    // successful one is added to them, since load() does not clear the graph.
    if (!mParserResult.ok)
        return false;
    adoptParsedScene(parser, initialize);
    return true;
}

void SceneGraph::adoptParsedScene(VRML97Parser& parser, bool initialize)
{
    ParsedScene& parsed = parser.getParsedScene();
    auto* children = static_cast<RootNode*>(mRoot)->getChildrenField();
    // Every node belongs either to the parse or to this graph: the room is had first, so that
    // taking them over cannot stop half-way.
    children->reserveMore(parsed.nodes.size());
    mDetachedNodes.reserve(mDetachedNodes.size() + parsed.detachedNodes.size());
    mRoutes.reserve(mRoutes.size() + parsed.routes.size());
    mProtos.reserve(mProtos.size() + parsed.protos.size());
    for (Node* node : parsed.nodes)
        mRoot->addChildNode(children, node);
    // Emptied as soon as the graph has the nodes, so that the parse no longer lists what it has
    // given away.
    parsed.nodes.clear();
    mDetachedNodes.insert(mDetachedNodes.end(), parsed.detachedNodes.begin(), parsed.detachedNodes.end());
    parsed.detachedNodes.clear();
    mRoutes.insert(mRoutes.end(), std::make_move_iterator(parsed.routes.begin()),
                   std::make_move_iterator(parsed.routes.end()));
    parsed.routes.clear();
    for (auto& proto : parsed.protos)
        mProtos.push_back(std::move(proto));
    parsed.protos.clear();

    // The parameter hides the method of the same name, hence the explicit this in the call.
    if (initialize)
        this->initialize();
    // The search covers the whole graph, not just the new nodes: after a second load, a Viewpoint
    // from the first file comes earlier in the walk and is the one bound.
    for (NodeType type : {NodeType::Background, NodeType::Fog, NodeType::NavigationInfo, NodeType::Viewpoint})
        if (auto* node = static_cast<BindableNode*>(findNode(type)))
            setBindableNode(node, true);
}

void SceneGraph::initialize()
{
    for (Node* node = getNodes(); node; node = nextNode(node))
        node->initialize();
}

Node* SceneGraph::getNodes() const
{
    return mRoot->getChildNodes();
}

Node* SceneGraph::nextNode(const Node* node) const
{
    return node ? node->nextTraversal(mRoot) : mRoot->getChildNodes();
}

Node* SceneGraph::findNode(std::string_view name) const
{
    // When a DEF name occurs more than once, the earliest node in document order wins. Detached
    // nodes are not searched.
    for (Node* node = getNodes(); node; node = nextNode(node))
        if (node->getName() == name)
            return node;
    return nullptr;
}

Node* SceneGraph::findNode(NodeType type) const
{
    for (Node* node = getNodes(); node; node = nextNode(node))
        if (node->getType() == type)
            return node;
    return nullptr;
}

std::size_t SceneGraph::getNNodes() const
{
    std::size_t count = 0;
    for (Node* node = getNodes(); node; node = nextNode(node))
        ++count;
    return count;
}

std::vector<BindableNode*>* SceneGraph::stackOf(NodeType type)
{
    // The const overload makes the choice; casting const away is valid because this object is not
    // const here.
    return const_cast<std::vector<BindableNode*>*>(static_cast<const SceneGraph*>(this)->stackOf(type));
}

const std::vector<BindableNode*>* SceneGraph::stackOf(NodeType type) const
{
    switch (type) {
    case NodeType::Background:
        return &mBackgrounds;
    case NodeType::Fog:
        return &mFogs;
    case NodeType::NavigationInfo:
        return &mNavigationInfos;
    case NodeType::Viewpoint:
        return &mViewpoints;
    default:
        // Null means the type has no stack; setBindableNode() and getBindableNode() both test for
        // it.
        return nullptr;
    }
}

void SceneGraph::setBindableNode(BindableNode* node, bool bind)
{
    if (!node)
        return;
    std::vector<BindableNode*>* stack = stackOf(node->getType());
    if (!stack)
        return;
    // Must be read before the erase below, which removes the evidence.
    const bool wasTop = !stack->empty() && stack->back() == node;
    if (bind && wasTop)
        return;
    // Removing the node first keeps it in the stack at most once. From [A, B] with B bound,
    // binding A gives [B, A] and unsets B; unbinding B gives [A] with A bound; unbinding A leaves
    // [B], still bound.
    stack->erase(std::remove(stack->begin(), stack->end(), node), stack->end());
    node->setBound(false);
    if (bind) {
        if (!stack->empty())
            stack->back()->setBound(false);
        stack->push_back(node);
        node->setBound(true);
    } else if (wasTop && !stack->empty()) {
        stack->back()->setBound(true);
    }
}

BindableNode* SceneGraph::getBindableNode(NodeType type) const
{
    const std::vector<BindableNode*>* stack = stackOf(type);
    return stack && !stack->empty() ? stack->back() : nullptr;
}

BackgroundNode* SceneGraph::getBackgroundNode() const
{
    // The cast holds because setBindableNode() picks the stack by the node's own getType().
    return static_cast<BackgroundNode*>(getBindableNode(NodeType::Background));
}

FogNode* SceneGraph::getFogNode() const
{
    return static_cast<FogNode*>(getBindableNode(NodeType::Fog));
}

NavigationInfoNode* SceneGraph::getNavigationInfoNode() const
{
    return static_cast<NavigationInfoNode*>(getBindableNode(NodeType::NavigationInfo));
}

ViewpointNode* SceneGraph::getViewpointNode() const
{
    return static_cast<ViewpointNode*>(getBindableNode(NodeType::Viewpoint));
}

}  // namespace CyberX3D
