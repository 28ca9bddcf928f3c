// A loaded VRML 97 scene: its top-level nodes, routes, PROTO declarations, the stacks of bound
// nodes and the result of the last parse.
//
// The scene graph owns everything it holds; deleting it (on any thread) frees every node.
#pragma once

#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/Parser.h"
#include "libs/scenegraph/ParserResult.h"
#include "libs/scenegraph/Route.h"

#include <memory>
#include <string_view>
#include <vector>

namespace CyberX3D {

class BackgroundNode;
class BindableNode;
class FogNode;
class NavigationInfoNode;
class Proto;
class VRML97Parser;
class ViewpointNode;

class SceneGraph {
public:
    SceneGraph();
    ~SceneGraph();
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

    // Frees every node, route and declaration and empties the bindable stacks. The parse result
    // stays.
    void clear();

    // Loads a file (a path as the system writes paths) whose head is "#VRML"; the nodes are added
    // after those already held. With `initialize` the nodes are initialised; then the first
    // Background, Fog, NavigationInfo and Viewpoint are bound.
    bool load(const char* fileName, bool initialize = true, ParserCallback callback = nullptr,
              void* callbackData = nullptr);
    // Takes over what a parser produced, initialises (when asked) and binds as load() does.
    void adoptParsedScene(VRML97Parser& parser, bool initialize);
    // The library's initialisation of every node in the graph.
    void initialize();

    ParserResult& getParserResult() { return mParserResult; }
    const ParserResult& getParserResult() const { return mParserResult; }
    bool isOK() const { return mParserResult.ok; }

    // --- Traversal ----------------------------------------------------------------------------
    // The first top-level node; the others follow through Node::next(). Their getParentNode() is
    // null.
    Node* getNodes() const;
    // The node after `node` in a depth-first walk of the whole graph in document order (children
    // before the next sibling), or null at the end. nextNode(nullptr) gives the first node.
    Node* nextNode(const Node* node) const;
    // The first node of the walk with that DEF name, or of that type.
    Node* findNode(std::string_view name) const;
    Node* findNode(NodeType type) const;
    // The number of nodes in the graph (instances included, detached nodes not).
    std::size_t getNNodes() const;

    const std::vector<Route>& getRoutes() const { return mRoutes; }
    // Every PROTO and EXTERNPROTO the loaded files declared, in order.
    const std::vector<std::unique_ptr<Proto>>& getProtos() const { return mProtos; }

    // --- Bindable nodes -----------------------------------------------------------------------
    // Binding puts the node on top of its type's stack (it becomes the bound one); unbinding
    // takes it off, and the node below becomes bound.
    void setBindableNode(BindableNode* node, bool bind);
    // The bound node of a bindable type, or null.
    BindableNode* getBindableNode(NodeType type) const;
    BackgroundNode* getBackgroundNode() const;
    FogNode* getFogNode() const;
    NavigationInfoNode* getNavigationInfoNode() const;
    ViewpointNode* getViewpointNode() const;

private:
    std::vector<BindableNode*>* stackOf(NodeType type);
    const std::vector<BindableNode*>* stackOf(NodeType type) const;

    Node* mRoot;  // holds the top-level nodes
    std::vector<Route> mRoutes;
    std::vector<std::unique_ptr<Proto>> mProtos;
    std::vector<Node*> mDetachedNodes;
    std::vector<BindableNode*> mBackgrounds, mFogs, mNavigationInfos, mViewpoints;
    ParserResult mParserResult;
};

}  // namespace CyberX3D
