// Light nodes: DirectionalLight, PointLight and SpotLight.
#pragma once

#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

namespace CyberX3D {

// The fields every light has.
class LightNode : public Node {
public:
    // These accessors work on any light through a LightNode pointer, without knowing its concrete
    // type.
    SCENEGRAPH_FIELD(SFFloat, AmbientIntensity, mAmbientIntensity)
    SCENEGRAPH_FIELD(SFColor, Color, mColor)
    SCENEGRAPH_FIELD(SFFloat, Intensity, mIntensity)
    SCENEGRAPH_FIELD(SFBool, On, mOn)

protected:
    // Protected, as only the concrete lights are meant to be built; it runs before their
    // constructors, so these four fields come first.
    LightNode();

    SFFloat* mAmbientIntensity;
    SFColor* mColor;
    SFFloat* mIntensity;
    SFBool* mOn;
};

// Has a direction but no location, radius or attenuation.
class DirectionalLightNode final : public LightNode {
public:
    DirectionalLightNode();
    NodeType getType() const override { return NodeType::DirectionalLight; }
    SCENEGRAPH_FIELD(SFVec3f, Direction, mDirection)

private:
    SFVec3f* mDirection;
};

// Has a location and no direction. The radius and attenuation are only stored here; applying them
// is up to the reader of the node.
class PointLightNode final : public LightNode {
public:
    PointLightNode();
    NodeType getType() const override { return NodeType::PointLight; }
    SCENEGRAPH_FIELD(SFVec3f, Attenuation, mAttenuation)
    SCENEGRAPH_FIELD(SFVec3f, Location, mLocation)
    SCENEGRAPH_FIELD(SFFloat, Radius, mRadius)

private:
    SFVec3f* mAttenuation;
    SFVec3f* mLocation;
    SFFloat* mRadius;
};

// Declares its own attenuation, location and radius instead of deriving from PointLightNode, so
// code that handles point lights does not pick up spotlights by type.
class SpotLightNode final : public LightNode {
public:
    SpotLightNode();
    NodeType getType() const override { return NodeType::SpotLight; }
    SCENEGRAPH_FIELD(SFVec3f, Attenuation, mAttenuation)
    SCENEGRAPH_FIELD(SFFloat, BeamWidth, mBeamWidth)
    SCENEGRAPH_FIELD(SFFloat, CutOffAngle, mCutOffAngle)
    SCENEGRAPH_FIELD(SFVec3f, Direction, mDirection)
    SCENEGRAPH_FIELD(SFVec3f, Location, mLocation)
    SCENEGRAPH_FIELD(SFFloat, Radius, mRadius)

private:
    SFVec3f* mAttenuation;
    SFFloat* mBeamWidth;
    // In radians; nothing here compares it with the beam width.
    SFFloat* mCutOffAngle;
    SFVec3f* mDirection;
    SFVec3f* mLocation;
    SFFloat* mRadius;
};

}  // namespace CyberX3D
