/*
 * Keeps the scene tree: child links, field lists, event lookup, instancing and the matrix to world
 * space. A child is recorded twice, in the value of the parent's node field and in the parent's
 * doubly linked sibling chain, and addChildNode and detachChildNode change both together. A parent
 * owns its children and its fields and deletes them in its destructor. Traversal, counting and
 * copying follow the sibling chain; the field value is what tells which field holds a node. Memory
 * for nodes comes from one arena slot shared by all of them.
 */
#include "libs/scenegraph/Node.h"

#include "libs/scenegraph/GroupingNodes.h"
#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Matrix4.h"
#include "libs/scenegraph/SFields.h"

#include <algorithm>

namespace CyberX3D {

namespace {

// Chunks of ObjectsPerArenaChunk() times 100 bytes: 1,000,000 bytes, small in fuzz builds.
ArenaSlot& nodeArena()
{
    // Created on first use, so allocating a node does not depend on the initialisation order of
    // other statics.
    static ArenaSlot slot(ObjectsPerArenaChunk(), 100);
    return slot;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    // Strictly longer, so that a bare "_changed" does not match and leave an empty field name.
    return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

void* Node::operator new(std::size_t size)
{
    return nodeArena().allocate(size);
}

void Node::operator delete(void* pointer, std::size_t size)
{
    nodeArena().release(pointer, size);
}

const NodeArena* Node::GetArena()
{
    return nodeArena().getArena();
}

// Children go first, since each one points to the field that holds it. The node does not unlink
// itself from a parent, so a node still in a tree has to be detached before it is deleted.
Node::~Node()
{
    deleteChildNodes();
    for (Field* field : mFields)
        delete field;
}

void Node::deleteChildNodes()
{
    // Children first, without recursing through the sibling chain.
    while (mFirstChild) {
        Node* child = mFirstChild;
        // Moves mFirstChild on to the next sibling before the child is gone, which is what ends
        // the loop.
        unlinkChild(child);
        delete child;
    }
}

// Hides the root: a top-level node reports null here although its mParent is set.
Node* Node::getParentNode() const
{
    return mParent && mParent->getType() != NodeType::Root ? mParent : nullptr;
}

int Node::getNChildNodes() const
{
    int count = 0;
    for (Node* child = mFirstChild; child; child = child->mNext)
        ++count;
    return count;
}

// Walks the chain, so a loop over indices takes quadratic time. An index below zero or past the
// end gives null.
Node* Node::getChildNode(int index) const
{
    if (index < 0)
        return nullptr;
    Node* child = mFirstChild;
    for (; child && index > 0; --index)
        child = child->mNext;
    return child;
}

Node* Node::findChildNode(NodeType type) const
{
    for (Node* child = mFirstChild; child; child = child->mNext)
        if (child->getType() == type)
            return child;
    return nullptr;
}

// Finds the first child held by the named field; later nodes of a multiple-value field are not
// reported.
Node* Node::getChildNode(std::string_view fieldName) const
{
    for (Node* child = mFirstChild; child; child = child->mNext)
        if (child->mParentField && child->mParentField->getName() == fieldName)
            return child;
    return nullptr;
}

// Steps in pre-order: down to the first child, otherwise to the next sibling of the nearest
// ancestor that has one. The climb stops at root, so its siblings are not entered. For a root R
// with children A and C, and B below A, the steps are R, A, B, C, null.
Node* Node::nextTraversal(const Node* root) const
{
    if (mFirstChild)
        return mFirstChild;
    for (const Node* node = this; node && node != root; node = node->mParent)
        if (node->mNext)
            return node->mNext;
    return nullptr;
}

// On success this node owns the child. On false nothing has changed and the caller still owns it.
// A child that has a parent is refused, so moving a node means detaching it first.
bool Node::addChildNode(Field* field, Node* child)
{
    if (!child || child->mParent || child == this || !field || !field->isNodeField() || !holdsChildren(*field) ||
        indexOfField(field) < 0)
        return false;
    // The field is written before the links because adding to an array can throw; the chain is
    // then still unchanged and the child has no parent.
    if (field->getType() == FieldType::SFNode) {
        auto* single = static_cast<SFNode*>(field);
        if (single->getValue())
            return false;
        single->setValue(child);
    } else {
        static_cast<MFNode*>(field)->addValue(child);
    }
    child->mParent = this;
    child->mParentField = field;
    child->mPrev = mLastChild;
    child->mNext = nullptr;
    if (mLastChild)
        mLastChild->mNext = child;
    else
        mFirstChild = child;
    mLastChild = child;
    return true;
}

// Hands ownership back to the caller, who must delete the node or add it elsewhere. Returns null
// if the node is not a direct child of this one.
Node* Node::detachChildNode(Node* child)
{
    if (!child || child->mParent != this)
        return nullptr;
    if (Field* field = child->mParentField) {
        if (field->getType() == FieldType::SFNode)
            static_cast<SFNode*>(field)->setValue(nullptr);
        else
            static_cast<MFNode*>(field)->removeValue(child);
    }
    unlinkChild(child);
    return child;
}

// Repairs the sibling chain only; the value of the holding field is left to the caller. The child
// must belong to this node.
void Node::unlinkChild(Node* child)
{
    if (child->mPrev)
        child->mPrev->mNext = child->mNext;
    else
        mFirstChild = child->mNext;
    if (child->mNext)
        child->mNext->mPrev = child->mPrev;
    else
        mLastChild = child->mPrev;
    child->mParent = nullptr;
    child->mParentField = nullptr;
    child->mNext = child->mPrev = nullptr;
}

Field* Node::getField(int index) const
{
    return index >= 0 && index < getNFields() ? mFields[static_cast<std::size_t>(index)] : nullptr;
}

Field* Node::getField(std::string_view name) const
{
    for (Field* field : mFields)
        if (field->getName() == name)
            return field;
    return nullptr;
}

// Tries the exact field name, then the name without "set_", then the event table; Unknown means no
// such event. For a Transform both "translation" and "set_translation" give SFVec3f.
FieldType Node::getEventInType(std::string_view name) const
{
    auto exposedOrEventIn = [this](std::string_view n) -> const Field* {
        const Field* field = getField(n);
        return field && (field->getAccess() == FieldAccess::ExposedField || field->getAccess() == FieldAccess::EventIn)
                   ? field
                   : nullptr;
    };
    if (const Field* field = exposedOrEventIn(name))
        return field->getType();
    if (name.starts_with("set_"))
        if (const Field* field = exposedOrEventIn(name.substr(4)); field && field->getAccess() == FieldAccess::ExposedField)
            return field->getType();
    for (const EventDecl& event : getEventDecls())
        if (event.access == FieldAccess::EventIn && name == event.name)
            return event.type;
    return FieldType::Unknown;
}

FieldType Node::getEventOutType(std::string_view name) const
{
    auto exposedOrEventOut = [this](std::string_view n) -> const Field* {
        const Field* field = getField(n);
        return field && (field->getAccess() == FieldAccess::ExposedField || field->getAccess() == FieldAccess::EventOut)
                   ? field
                   : nullptr;
    };
    if (const Field* field = exposedOrEventOut(name))
        return field->getType();
    // The suffix has 8 characters: "translation_changed" has 19, which leaves the 11 of
    // "translation".
    if (endsWith(name, "_changed"))
        if (const Field* field = exposedOrEventOut(name.substr(0, name.size() - 8));
            field && field->getAccess() == FieldAccess::ExposedField)
            return field->getType();
    for (const EventDecl& event : getEventDecls())
        if (event.access == FieldAccess::EventOut && name == event.name)
            return event.type;
    return FieldType::Unknown;
}

void Node::addField(Field* field)
{
    mFields.push_back(field);
}

int Node::indexOfField(const Field* field) const
{
    const auto it = std::find(mFields.begin(), mFields.end(), field);
    return it == mFields.end() ? -1 : static_cast<int>(it - mFields.begin());
}

Node* Node::createEmptyNode() const
{
    return CreateBuiltinNode(getType());
}

// Pairs fields by position, so both nodes should declare them in the same order. Fields that hold
// children are skipped: copying them would point the instance at nodes owned by the original.
void Node::copyFieldsTo(Node& instance) const
{
    for (std::size_t i = 0; i < mFields.size() && i < instance.mFields.size(); ++i)
        if (!holdsChildren(*mFields[i]))
            instance.mFields[i]->copyValueFrom(*mFields[i]);
}

// Copies the whole subtree. The caller owns the result, or gets null if no empty node of this type
// can be made.
Node* Node::createInstance() const
{
    Node* instance = createEmptyNode();
    if (!instance)
        return nullptr;
    instance->mName = mName;
    instance->mReferenceNode = const_cast<Node*>(this);
    instance->mProto = mProto;
    try {
        copyFieldsTo(*instance);
        for (Node* child = mFirstChild; child; child = child->mNext) {
            Node* copy = child->createInstance();
            if (!copy)
                continue;
            // The field is found by its position in the original, so the copy lands in the
            // matching field of the instance.
            Field* field = instance->getField(indexOfField(child->mParentField));
            if (!instance->addChildNode(field, copy))
                delete copy;
        }
    } catch (...) {
        // Takes the copies already attached along with it.
        delete instance;
        throw;
    }
    return instance;
}

// Counts this node too. Height is the number of levels below it: a leaf gives count 1 and height
// 0, a parent with two leaves gives 3 and 1.
std::size_t Node::countNodes(int* height) const
{
    std::size_t count = 1;
    int deepest = 0;
    for (Node* child = mFirstChild; child; child = child->mNext) {
        int childHeight = 0;
        count += child->countNodes(&childHeight);
        deepest = std::max(deepest, childHeight + 1);
    }
    if (height)
        *height = deepest;
    return count;
}

// Starts at the parent, so a transform node's own matrix is not part of its result. For a shape
// inside transform B inside transform A the product is B * A.
void Node::getLocalToWorldMatrix(float m[4][4]) const
{
    Matrix4 world = Matrix4::Identity();
    // Row vectors: the innermost transform applies first, so walk outwards multiplying on the
    // right.
    for (const Node* node = getParentNode(); node; node = node->getParentNode())
        if (const auto* transform = dynamic_cast<const TransformNode*>(node))
            world = world * transform->getTransformMatrix();
    world.toFloat(m);
}

}  // namespace CyberX3D
