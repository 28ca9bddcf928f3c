/*
 * Constructors declare the fields of the light nodes with their defaults. LightNode sets up the
 * shared ones first, then each concrete light adds its own; all of them are exposed fields.
 */
#include "libs/scenegraph/LightNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;

}  // namespace

LightNode::LightNode()
{
    mAmbientIntensity = addField<SFFloat>("ambientIntensity", kExposed, 0.0f);
    mColor = addField<SFColor>("color", kExposed, Color3f{1, 1, 1});
    mIntensity = addField<SFFloat>("intensity", kExposed, 1.0f);
    mOn = addField<SFBool>("on", kExposed, true);
}

DirectionalLightNode::DirectionalLightNode()
{
    mDirection = addField<SFVec3f>("direction", kExposed, Vec3f{0, 0, -1});
}

PointLightNode::PointLightNode()
{
    // Constant, linear and quadratic terms: 1,0,0 means that the light does not weaken with
    // distance.
    mAttenuation = addField<SFVec3f>("attenuation", kExposed, Vec3f{1, 0, 0});
    mLocation = addField<SFVec3f>("location", kExposed, Vec3f{0, 0, 0});
    mRadius = addField<SFFloat>("radius", kExposed, 100.0f);
}

SpotLightNode::SpotLightNode()
{
    mAttenuation = addField<SFVec3f>("attenuation", kExposed, Vec3f{1, 0, 0});
    // Angles are in radians, here pi/2. This is wider than the default cut-off of pi/4, so the
    // cut-off alone bounds the default cone.
    mBeamWidth = addField<SFFloat>("beamWidth", kExposed, 1.570796f);
    mCutOffAngle = addField<SFFloat>("cutOffAngle", kExposed, 0.785398f);
    mDirection = addField<SFVec3f>("direction", kExposed, Vec3f{0, 0, -1});
    mLocation = addField<SFVec3f>("location", kExposed, Vec3f{0, 0, 0});
    mRadius = addField<SFFloat>("radius", kExposed, 100.0f);
}

}  // namespace CyberX3D
