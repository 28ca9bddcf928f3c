/*
 * Supplies the event tables and the shared "key" field of the interpolator nodes. The node type, a
 * template argument, selects the value type at compile time, and that type selects the table which
 * getEventDecls returns.
 */
#include "libs/scenegraph/InterpolatorNodes.h"

namespace CyberX3D {

namespace {

// set_fraction, then value_changed of the interpolated type.
template <FieldType ValueType>
constexpr EventDecl kInterpolatorEvents[] = {
    {"set_fraction", FieldType::SFFloat, FieldAccess::EventIn},
    {"value_changed", ValueType, FieldAccess::EventOut},
};

// Coordinate and normal interpolators send a whole array per event, hence the multiple-value type.
// The default serves the scalar interpolator, but would also accept an unrelated node type without
// an error.
constexpr FieldType valueTypeOf(NodeType type)
{
    switch (type) {
    case NodeType::ColorInterpolator:
        return FieldType::SFColor;
    case NodeType::CoordinateInterpolator:
    case NodeType::NormalInterpolator:
        return FieldType::MFVec3f;
    case NodeType::OrientationInterpolator:
        return FieldType::SFRotation;
    case NodeType::PositionInterpolator:
        return FieldType::SFVec3f;
    default:
        return FieldType::SFFloat;
    }
}

}  // namespace

InterpolatorNode::InterpolatorNode()
{
    mKey = addField<MFFloat>("key", FieldAccess::ExposedField);
}

template <typename KeyValues, NodeType Type>
std::span<const EventDecl> InterpolatorOf<KeyValues, Type>::getEventDecls() const
{
    return kInterpolatorEvents<valueTypeOf(Type)>;
}

// getEventDecls is defined in this source only, so every combination used by the header must be
// instantiated here or linking fails.
template class InterpolatorOf<MFColor, NodeType::ColorInterpolator>;
template class InterpolatorOf<MFVec3f, NodeType::CoordinateInterpolator>;
template class InterpolatorOf<MFVec3f, NodeType::NormalInterpolator>;
template class InterpolatorOf<MFRotation, NodeType::OrientationInterpolator>;
template class InterpolatorOf<MFVec3f, NodeType::PositionInterpolator>;
template class InterpolatorOf<MFFloat, NodeType::ScalarInterpolator>;

}  // namespace CyberX3D
