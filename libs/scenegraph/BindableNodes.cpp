/*
 * Builds the four bindable nodes by registering their fields, and lists the events they declare.
 * Each constructor passes a name, an access kind and, where the node needs one, a starting value
 * to addField, then keeps the returned typed pointer for the accessors declared in the header. The
 * event tables are constants with static storage, so the spans handed out by getEventDecls stay
 * valid for the whole run.
 */
#include "libs/scenegraph/BindableNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;

constexpr EventDecl kBindableEvents[] = {
    {"set_bind", FieldType::SFBool, FieldAccess::EventIn},
    {"isBound", FieldType::SFBool, FieldAccess::EventOut},
};

// Repeats the two common events because ViewpointNode's override replaces the base list instead of
// adding to it. An event meant for every bindable node must go into both tables.
constexpr EventDecl kViewpointEvents[] = {
    {"set_bind", FieldType::SFBool, FieldAccess::EventIn},
    {"isBound", FieldType::SFBool, FieldAccess::EventOut},
    {"bindTime", FieldType::SFTime, FieldAccess::EventOut},
};

}  // namespace

std::span<const EventDecl> BindableNode::getEventDecls() const
{
    return kBindableEvents;
}

BackgroundNode::BackgroundNode()
{
    mGroundAngle = addField<MFFloat>("groundAngle", kExposed);
    mGroundColor = addField<MFColor>("groundColor", kExposed);
    mBackUrl = addField<MFString>("backUrl", kExposed);
    mBottomUrl = addField<MFString>("bottomUrl", kExposed);
    mFrontUrl = addField<MFString>("frontUrl", kExposed);
    mLeftUrl = addField<MFString>("leftUrl", kExposed);
    mRightUrl = addField<MFString>("rightUrl", kExposed);
    mTopUrl = addField<MFString>("topUrl", kExposed);
    mSkyAngle = addField<MFFloat>("skyAngle", kExposed);
    // One sky colour with no sky angle is a matching pair: VRML expects one colour more than there
    // are angles, here 1 and 0.
    mSkyColor = addField<MFColor>("skyColor", kExposed, std::vector<Color3f>{{0, 0, 0}});
}

FogNode::FogNode()
{
    mColor = addField<SFColor>("color", kExposed, Color3f{1, 1, 1});
    mFogType = addField<SFString>("fogType", kExposed, std::string("LINEAR"));
    // In VRML a visibility range of 0 means no fog, so a default Fog node has no visible effect.
    mVisibilityRange = addField<SFFloat>("visibilityRange", kExposed, 0.0f);
}

NavigationInfoNode::NavigationInfoNode()
{
    mAvatarSize = addField<MFFloat>("avatarSize", kExposed, std::vector<float>{0.25f, 1.6f, 0.75f});
    mHeadlight = addField<SFBool>("headlight", kExposed, true);
    mSpeed = addField<SFFloat>("speed", kExposed, 1.0f);
    mType = addField<MFString>("type", kExposed, std::vector<std::string>{"WALK", "ANY"});
    mVisibilityLimit = addField<SFFloat>("visibilityLimit", kExposed, 0.0f);
}

ViewpointNode::ViewpointNode()
{
    // This is pi / 4 radians, or 45 degrees.
    mFieldOfView = addField<SFFloat>("fieldOfView", kExposed, 0.785398f);
    mJump = addField<SFBool>("jump", kExposed, true);
    mOrientation = addField<SFRotation>("orientation", kExposed, Rotation4f{0, 0, 1, 0});
    mPosition = addField<SFVec3f>("position", kExposed, Vec3f{0, 0, 10});
    // Unlike the other fields of this node, the description is a plain field, so it is not open to
    // events.
    mDescription = addField<SFString>("description", FieldAccess::Field);
}

std::span<const EventDecl> ViewpointNode::getEventDecls() const
{
    return kViewpointEvents;
}

}  // namespace CyberX3D
