// Grouping nodes (Anchor, Billboard, Collision, Group, Transform) and the special groups
// (Inline, LOD, Switch).
#pragma once

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Matrix4.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

namespace CyberX3D {

// A node with a "children" field and a bounding box hint.
class GroupingNode : public Node {
public:
    SCENEGRAPH_MFIELD(MFNode, Children, mChildren)
    SCENEGRAPH_FIELD(SFVec3f, BoundingBoxCenter, mBboxCenter)
    SCENEGRAPH_FIELD(SFVec3f, BoundingBoxSize, mBboxSize)
    std::span<const EventDecl> getEventDecls() const override;

protected:
    // Protected, so that only concrete node classes can be built. Instances are copied field by
    // field according to position, so the order of declaration matters.
    GroupingNode();
    // Fields that the concrete node declares come after these.
    MFNode* mChildren;
    SFVec3f* mBboxCenter;
    SFVec3f* mBboxSize;
};

// Adds the link data to an ordinary group; the url is only stored here, not followed.
class AnchorNode final : public GroupingNode {
public:
    AnchorNode();
    NodeType getType() const override { return NodeType::Anchor; }
    SCENEGRAPH_FIELD(SFString, Description, mDescription)
    SCENEGRAPH_MFIELD(MFString, Parameter, mParameter)
    SCENEGRAPH_MFIELD(MFString, Url, mUrl)

private:
    SFString* mDescription;
    MFString* mParameter;
    MFString* mUrl;
};

// The axis is only stored. Node::getLocalToWorldMatrix looks for TransformNode ancestors, so a
// billboard contributes no rotation to that matrix.
class BillboardNode final : public GroupingNode {
public:
    BillboardNode();
    NodeType getType() const override { return NodeType::Billboard; }
    SCENEGRAPH_FIELD(SFVec3f, AxisOfRotation, mAxisOfRotation)

private:
    SFVec3f* mAxisOfRotation;
};

// Has two node-valued fields, "children" and "proxy". Nodes added to either one join the same
// sibling chain, so code that walks the chain has to check the parent field to tell them apart.
class CollisionNode final : public GroupingNode {
public:
    CollisionNode();
    NodeType getType() const override { return NodeType::Collision; }
    SCENEGRAPH_FIELD(SFBool, Collide, mCollide)
    SCENEGRAPH_FIELD(SFNode, Proxy, mProxy)
    std::span<const EventDecl> getEventDecls() const override;

private:
    SFBool* mCollide;
    // Holds at most one node: addChildNode refuses another while this is set.
    SFNode* mProxy;
};

// Adds no fields; the implicit constructor runs the protected one of the base.
class GroupNode final : public GroupingNode {
public:
    NodeType getType() const override { return NodeType::Group; }
};

// The one node type whose matrix Node::getLocalToWorldMatrix applies, found there by dynamic_cast.
class TransformNode final : public GroupingNode {
public:
    TransformNode();
    NodeType getType() const override { return NodeType::Transform; }
    SCENEGRAPH_FIELD(SFVec3f, Center, mCenter)
    SCENEGRAPH_FIELD(SFRotation, Rotation, mRotation)
    SCENEGRAPH_FIELD(SFVec3f, Scale, mScale)
    SCENEGRAPH_FIELD(SFRotation, ScaleOrientation, mScaleOrientation)
    SCENEGRAPH_FIELD(SFVec3f, Translation, mTranslation)

    // The matrix from the children's coordinate system to this node's (row vectors):
    // -center, -scaleOrientation, scale, scaleOrientation, rotation, center, translation.
    Matrix4 getTransformMatrix() const;
    // The product is formed in double precision and narrowed once at the end; the translation
    // lands in row m[3].
    void getTransformMatrix(float m[4][4]) const { getTransformMatrix().toFloat(m); }

private:
    SFVec3f* mCenter;
    SFRotation* mRotation;
    SFVec3f* mScale;
    SFRotation* mScaleOrientation;
    SFVec3f* mTranslation;
};

// The url is kept; the referenced file is not loaded.
class InlineNode final : public Node {
public:
    InlineNode();
    NodeType getType() const override { return NodeType::Inline; }
    SCENEGRAPH_MFIELD(MFString, Url, mUrl)
    SCENEGRAPH_FIELD(SFVec3f, BoundingBoxCenter, mBboxCenter)
    SCENEGRAPH_FIELD(SFVec3f, BoundingBoxSize, mBboxSize)

private:
    MFString* mUrl;
    SFVec3f* mBboxCenter;
    SFVec3f* mBboxSize;
};

// Derives from Node directly, so it has no "children" field, no bounding box and no addChildren or
// removeChildren table. Its child nodes live in "level".
class LODNode final : public Node {
public:
    LODNode();
    NodeType getType() const override { return NodeType::LOD; }
    SCENEGRAPH_MFIELD(MFNode, Level, mLevel)
    SCENEGRAPH_FIELD(SFVec3f, Center, mCenter)
    SCENEGRAPH_MFIELD(MFFloat, Range, mRange)

private:
    MFNode* mLevel;
    SFVec3f* mCenter;
    // Nothing here checks the number of ranges against the number of levels.
    MFFloat* mRange;
};

// Every choice stays in the child chain whatever whichChoice says, so traversal, counting and
// instancing visit the unselected ones too.
class SwitchNode final : public Node {
public:
    SwitchNode();
    NodeType getType() const override { return NodeType::Switch; }
    SCENEGRAPH_MFIELD(MFNode, Choice, mChoice)
    SCENEGRAPH_FIELD(SFInt32, WhichChoice, mWhichChoice)

private:
    MFNode* mChoice;
    // Stored without a range check; a reader has to handle -1 and values past the last choice.
    SFInt32* mWhichChoice;
};

}  // namespace CyberX3D
