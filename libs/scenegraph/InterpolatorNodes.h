// Interpolator nodes: Color, Coordinate, Normal, Orientation, Position and Scalar. Their keys and
// key values are kept; nothing here runs them.
#pragma once

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"

namespace CyberX3D {

class InterpolatorNode : public Node {
public:
    SCENEGRAPH_MFIELD(MFFloat, Key, mKey)

protected:
    InterpolatorNode();

    MFFloat* mKey;
};

// An interpolator whose key values are of field class KeyValues.
template <typename KeyValues, NodeType Type>
class InterpolatorOf : public InterpolatorNode {
public:
    InterpolatorOf() { mKeyValue = addField<KeyValues>("keyValue", FieldAccess::ExposedField); }
    NodeType getType() const override { return Type; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_MFIELD(KeyValues, KeyValue, mKeyValue)

private:
    KeyValues* mKeyValue;
};

class ColorInterpolatorNode final : public InterpolatorOf<MFColor, NodeType::ColorInterpolator> {};
class CoordinateInterpolatorNode final : public InterpolatorOf<MFVec3f, NodeType::CoordinateInterpolator> {};
class NormalInterpolatorNode final : public InterpolatorOf<MFVec3f, NodeType::NormalInterpolator> {};
class OrientationInterpolatorNode final : public InterpolatorOf<MFRotation, NodeType::OrientationInterpolator> {};
class PositionInterpolatorNode final : public InterpolatorOf<MFVec3f, NodeType::PositionInterpolator> {};
class ScalarInterpolatorNode final : public InterpolatorOf<MFFloat, NodeType::ScalarInterpolator> {};

}  // namespace CyberX3D
