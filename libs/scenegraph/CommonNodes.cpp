/*
 * Builds the Shape, Sound, AudioClip and WorldInfo nodes by registering their fields with starting
 * values. Shape also offers typed views of its two node fields, found by a runtime cast at each
 * call, so they follow the field's current value. The appearance and geometry headers are needed
 * here because dynamic_cast requires complete types, while the node header only forward-declares
 * them.
 */
#include "libs/scenegraph/CommonNodes.h"

#include "libs/scenegraph/AppearanceNodes.h"
#include "libs/scenegraph/GeometryNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;
constexpr FieldAccess kField = FieldAccess::Field;

constexpr EventDecl kAudioClipEvents[] = {
    {"duration_changed", FieldType::SFTime, FieldAccess::EventOut},
    {"isActive", FieldType::SFBool, FieldAccess::EventOut},
};

}  // namespace

ShapeNode::ShapeNode()
{
    mAppearance = addField<SFNode>("appearance", kExposed);
    mGeometry = addField<SFNode>("geometry", kExposed);
}

AppearanceNode* ShapeNode::getAppearanceNode() const
{
    // The cast gives null both for an empty field and for a node of another type, so callers must
    // check the result.
    return dynamic_cast<AppearanceNode*>(mAppearance->getValue());
}

Geometry3DNode* ShapeNode::getGeometry3DNode() const
{
    // Casting to the base class accepts any geometry, such as a Box or a Sphere, but not a
    // property node such as Coordinate, which derives from Node directly.
    return dynamic_cast<Geometry3DNode*>(mGeometry->getValue());
}

SoundNode::SoundNode()
{
    mDirection = addField<SFVec3f>("direction", kExposed, Vec3f{0, 0, 1});
    mIntensity = addField<SFFloat>("intensity", kExposed, 1.0f);
    mLocation = addField<SFVec3f>("location", kExposed, Vec3f{0, 0, 0});
    // Front and back limits are equal by default, 1 for the inner pair and 10 for the outer, so
    // the sound reaches equally far both ways along its direction.
    mMaxBack = addField<SFFloat>("maxBack", kExposed, 10.0f);
    mMaxFront = addField<SFFloat>("maxFront", kExposed, 10.0f);
    mMinBack = addField<SFFloat>("minBack", kExposed, 1.0f);
    mMinFront = addField<SFFloat>("minFront", kExposed, 1.0f);
    mPriority = addField<SFFloat>("priority", kExposed, 0.0f);
    mSource = addField<SFNode>("source", kExposed);
    mSpatialize = addField<SFBool>("spatialize", kField, true);
}

AudioClipNode::AudioClipNode()
{
    mDescription = addField<SFString>("description", kExposed);
    mLoop = addField<SFBool>("loop", kExposed, false);
    mPitch = addField<SFFloat>("pitch", kExposed, 1.0f);
    mStartTime = addField<SFTime>("startTime", kExposed, 0.0);
    // With both times at 0 no stop is set: VRML ignores a stopTime that is not later than
    // startTime.
    mStopTime = addField<SFTime>("stopTime", kExposed, 0.0);
    mUrl = addField<MFString>("url", kExposed);
}

std::span<const EventDecl> AudioClipNode::getEventDecls() const
{
    return kAudioClipEvents;
}

WorldInfoNode::WorldInfoNode()
{
    mInfo = addField<MFString>("info", kField);
    mTitle = addField<SFString>("title", kField);
}

}  // namespace CyberX3D
