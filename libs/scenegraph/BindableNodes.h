// Bindable nodes: Background, Fog, NavigationInfo and Viewpoint. A scene graph keeps one stack of
// bound nodes per type (see SceneGraph::setBindableNode).
#pragma once

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

namespace CyberX3D {

// Shared base of the nodes that compete for a binding stack. It adds the bound flag and the
// default event list; the derived classes add their fields.
class BindableNode : public Node {
public:
    // Gives set_bind and isBound. An override must list these two again, as ViewpointNode does,
    // because nothing merges the lists.
    std::span<const EventDecl> getEventDecls() const override;
    // Whether the node is on top of its scene graph's stack.
    bool isBound() const { return mBound; }
    // Only stores the flag. It moves no node on a stack and sends no isBound event, so whoever
    // changes the stack must also keep the flag in step on both the node that gains the top and
    // the node that loses it.
    void setBound(bool bound) { mBound = bound; }

protected:
    // Protected, so that only derived node types can be created.
    BindableNode() = default;

private:
    // A new node starts unbound, whatever its fields hold.
    bool mBound = false;
};

class BackgroundNode final : public BindableNode {
public:
    BackgroundNode();
    NodeType getType() const override { return NodeType::Background; }
    SCENEGRAPH_MFIELD(MFFloat, GroundAngle, mGroundAngle)
    SCENEGRAPH_MFIELD(MFColor, GroundColor, mGroundColor)
    SCENEGRAPH_MFIELD(MFString, BackUrl, mBackUrl)
    SCENEGRAPH_MFIELD(MFString, BottomUrl, mBottomUrl)
    SCENEGRAPH_MFIELD(MFString, FrontUrl, mFrontUrl)
    SCENEGRAPH_MFIELD(MFString, LeftUrl, mLeftUrl)
    SCENEGRAPH_MFIELD(MFString, RightUrl, mRightUrl)
    SCENEGRAPH_MFIELD(MFString, TopUrl, mTopUrl)
    SCENEGRAPH_MFIELD(MFFloat, SkyAngle, mSkyAngle)
    SCENEGRAPH_MFIELD(MFColor, SkyColor, mSkyColor)

private:
    // These pointers have no initialiser and are indeterminate until the constructor body assigns
    // them, so a new field needs its addField call as well as its member.
    MFFloat* mGroundAngle;
    MFColor* mGroundColor;
    MFString* mBackUrl;
    MFString* mBottomUrl;
    MFString* mFrontUrl;
    MFString* mLeftUrl;
    MFString* mRightUrl;
    MFString* mTopUrl;
    MFFloat* mSkyAngle;
    MFColor* mSkyColor;
};

class FogNode final : public BindableNode {
public:
    FogNode();
    NodeType getType() const override { return NodeType::Fog; }
    SCENEGRAPH_FIELD(SFColor, Color, mColor)
    SCENEGRAPH_FIELD(SFString, FogType, mFogType)
    SCENEGRAPH_FIELD(SFFloat, VisibilityRange, mVisibilityRange)

private:
    SFColor* mColor;
    SFString* mFogType;
    SFFloat* mVisibilityRange;
};

class NavigationInfoNode final : public BindableNode {
public:
    NavigationInfoNode();
    NodeType getType() const override { return NodeType::NavigationInfo; }
    SCENEGRAPH_MFIELD(MFFloat, AvatarSize, mAvatarSize)
    SCENEGRAPH_FIELD(SFBool, Headlight, mHeadlight)
    SCENEGRAPH_FIELD(SFFloat, Speed, mSpeed)
    // "type" (getType() is the node type).
    SCENEGRAPH_MFIELD(MFString, NavigationType, mType)
    SCENEGRAPH_FIELD(SFFloat, VisibilityLimit, mVisibilityLimit)

private:
    MFFloat* mAvatarSize;
    SFBool* mHeadlight;
    SFFloat* mSpeed;
    // Holds an ordered list of navigation types, "WALK" then "ANY" by default. It is separate from
    // the NodeType that getType() returns.
    MFString* mType;
    SFFloat* mVisibilityLimit;
};

class ViewpointNode final : public BindableNode {
public:
    ViewpointNode();
    NodeType getType() const override { return NodeType::Viewpoint; }
    // Overridden to add bindTime to the two events of the base.
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFFloat, FieldOfView, mFieldOfView)
    SCENEGRAPH_FIELD(SFBool, Jump, mJump)
    SCENEGRAPH_FIELD(SFRotation, Orientation, mOrientation)
    SCENEGRAPH_FIELD(SFVec3f, Position, mPosition)
    SCENEGRAPH_FIELD(SFString, Description, mDescription)

private:
    SFFloat* mFieldOfView;
    SFBool* mJump;
    // Axis and angle in radians; the default turns by 0 about the z axis.
    SFRotation* mOrientation;
    SFVec3f* mPosition;
    SFString* mDescription;
};

}  // namespace CyberX3D
