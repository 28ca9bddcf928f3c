// The base of every scene-graph node.
//
// Ownership: a node owns its fields and its children. Every node held by a node-valued field
// (SFNode/MFNode) of a node is one of its children, in the order in which the file gives them;
// the field records which children are its own (`getParentField`). Script nodes are the exception:
// the nodes named by their fields are references, not children (see ScriptNode).
//
// DEF/USE: a USE makes an instance node, a node of the same type that refers to the node it was
// made from (`getReferenceNode`), holds its field values (arrays are shared, not copied) and has
// instances of its children. So every place where a node appears in the graph has a parent chain
// of its own, and the world transform of each place can be computed, while the DEF node stays the
// identity of the shared content: follow `getReferenceNode` until it is null.
#pragma once

#include "libs/scenegraph/Field.h"
#include "libs/scenegraph/NodeArena.h"
#include "libs/scenegraph/NodeTypes.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CyberX3D {

class Proto;

// An event of a built-in node's interface that is not an exposedField.
struct EventDecl {
    const char* name;
    FieldType type;
    FieldAccess access;  // EventIn or EventOut
};

class Node {
public:
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Every node (of every class) comes from the node arena: chunks of 10000 * 100 bytes.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size);
    // The node arena, or null while no node exists.
    static const NodeArena* GetArena();

    virtual NodeType getType() const = 0;
    virtual const char* getTypeName() const { return NodeTypeName(getType()); }
    bool isType(NodeType type) const { return getType() == type; }

    // The DEF name, empty when the node has none.
    const std::string& getName() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }
    bool hasName() const { return !mName.empty(); }

    // --- Graph --------------------------------------------------------------------------------
    // The node holding this one; null for a top-level node or a node outside any graph.
    Node* getParentNode() const;
    // The field of the parent that holds this node.
    Field* getParentField() const { return mParentField; }
    // The first child; the others follow through next().
    Node* getChildNodes() const { return mFirstChild; }
    Node* getLastChildNode() const { return mLastChild; }
    Node* next() const { return mNext; }
    Node* prev() const { return mPrev; }
    int getNChildNodes() const;
    Node* getChildNode(int index) const;
    // The first child of that type, or null.
    Node* findChildNode(NodeType type) const;
    // The first child held by the named field, or null.
    Node* getChildNode(std::string_view fieldName) const;
    // The next node of a depth-first walk in document order below `root` (children before the next
    // sibling); null at the end. Walks without recursion.
    Node* nextTraversal(const Node* root) const;

    // Makes a parentless node a child held by `field`, one of this node's node-valued fields that
    // holds children. False (and nothing changes) when the field does not belong to this node,
    // when it is an SFNode that already holds a node, or when the child has a parent.
    bool addChildNode(Field* field, Node* child);
    // Takes a child out of this node and its field; the caller owns it afterwards.
    Node* detachChildNode(Node* child);
    // Whether the nodes of a node-valued field are children of this node.
    virtual bool holdsChildren(const Field& field) const { return field.isNodeField(); }

    // --- Fields -------------------------------------------------------------------------------
    int getNFields() const { return static_cast<int>(mFields.size()); }
    Field* getField(int index) const;
    // The field or exposedField (or for Script and PROTO-defined interfaces, event) of that name.
    Field* getField(std::string_view name) const;
    // The type of the eventIn of that name ("set_x" and "x" for an exposedField x), or Unknown.
    FieldType getEventInType(std::string_view name) const;
    // The type of the eventOut of that name ("x_changed" and "x" for an exposedField x), or Unknown.
    FieldType getEventOutType(std::string_view name) const;
    // The events of a built-in type that are not exposedFields.
    virtual std::span<const EventDecl> getEventDecls() const { return {}; }

    // --- DEF/USE ------------------------------------------------------------------------------
    // The node this one is an instance of (made with USE), or null.
    Node* getReferenceNode() const { return mReferenceNode; }
    bool isInstanceNode() const { return mReferenceNode != nullptr; }
    // A new instance of this node: same type and name, shared field values, instances of the
    // children. The instance has no parent.
    Node* createInstance() const;
    // The number of nodes in this subtree (this node included); `height` receives the number of
    // levels below this node.
    std::size_t countNodes(int* height = nullptr) const;

    // The PROTO whose expansion made this node (the first node of the body), or null.
    const Proto* getProto() const { return mProto; }
    void setProto(const Proto* proto) { mProto = proto; }

    // --- Transforms ---------------------------------------------------------------------------
    // The matrix from the coordinate system that this node's fields are given in to world
    // coordinates: the product of the enclosing Transform nodes (not this node's own transform).
    // Row vectors: a point p becomes [p 1] * m, so m[3] holds the translation.
    void getLocalToWorldMatrix(float m[4][4]) const;

    // The library's initialisation after a load: each node settles what it derives from its
    // fields. The standard nodes compute everything on demand, so the base does nothing.
    virtual void initialize() {}

protected:
    Node() = default;

    // Declares a field; the node owns it. Fields keep the order of their declaration.
    template <typename F, typename V>
    F* addField(const char* name, FieldAccess access, V&& value)
    {
        // Owned here until the node lists it.
        std::unique_ptr<F> field(new F(name, std::forward<V>(value), access));
        addField(field.get());
        return field.release();
    }
    template <typename F>
    F* addField(const char* name, FieldAccess access)
    {
        std::unique_ptr<F> field(new F(name, {}, access));
        addField(field.get());
        return field.release();
    }
    void addField(Field* field);
    int indexOfField(const Field* field) const;
    // Deletes the child nodes with their subtrees, allocating nothing; the fields that list them
    // are the caller's to clear.
    void deleteChildNodes();

    // A node of the same class with the same interface and default values; the standard types
    // make one through the factory, classes with an interface of their own override it.
    virtual Node* createEmptyNode() const;
    // Copies field values into a new instance; node-valued fields are left to createInstance.
    virtual void copyFieldsTo(Node& instance) const;

private:
    void unlinkChild(Node* child);

    std::string mName;
    std::vector<Field*> mFields;
    Node* mParent = nullptr;
    Field* mParentField = nullptr;
    Node* mFirstChild = nullptr;
    Node* mLastChild = nullptr;
    Node* mNext = nullptr;
    Node* mPrev = nullptr;
    Node* mReferenceNode = nullptr;
    const Proto* mProto = nullptr;
};

// Accessors of a node class's field: getXField() gives the field, getX() its value.
#define SCENEGRAPH_FIELD(FieldClass, Name, member)                  \
    FieldClass* get##Name##Field() const { return member; }        \
    decltype(auto) get##Name() const { return member->getValue(); }

// Accessors of a multiple-value field: getXField(), getX() (the values), getNX() (their count).
#define SCENEGRAPH_MFIELD(FieldClass, Name, member)                        \
    FieldClass* get##Name##Field() const { return member; }               \
    decltype(auto) get##Name() const { return member->getValues(); }      \
    int getN##Name() const { return static_cast<int>(member->getSize()); }

}  // namespace CyberX3D
