/*
 * Constructors here give the grouping and special-group nodes their fields, with the access kind
 * and default value of each. A base constructor runs before the derived one, so the grouping
 * fields are declared ahead of those of the concrete node. Events that have no field behind them
 * sit in constant tables, which getEventDecls hands to the event lookups in Node. TransformNode
 * also turns its five fields into one matrix, which Node::getLocalToWorldMatrix multiplies along
 * the parent chain.
 */
#include "libs/scenegraph/GroupingNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;
constexpr FieldAccess kField = FieldAccess::Field;

constexpr EventDecl kGroupingEvents[] = {
    {"addChildren", FieldType::MFNode, FieldAccess::EventIn},
    {"removeChildren", FieldType::MFNode, FieldAccess::EventIn},
};

// An override replaces the inherited table instead of extending it, so the two child events are
// repeated here.
constexpr EventDecl kCollisionEvents[] = {
    {"addChildren", FieldType::MFNode, FieldAccess::EventIn},
    {"removeChildren", FieldType::MFNode, FieldAccess::EventIn},
    {"collideTime", FieldType::SFTime, FieldAccess::EventOut},
};

}  // namespace

GroupingNode::GroupingNode()
{
    mChildren = addField<MFNode>("children", kExposed);
    mBboxCenter = addField<SFVec3f>("bboxCenter", kField, Vec3f{0, 0, 0});
    // A size of -1 on each axis means that no box was given.
    mBboxSize = addField<SFVec3f>("bboxSize", kField, Vec3f{-1, -1, -1});
}

std::span<const EventDecl> GroupingNode::getEventDecls() const
{
    return kGroupingEvents;
}

AnchorNode::AnchorNode()
{
    mDescription = addField<SFString>("description", kExposed);
    mParameter = addField<MFString>("parameter", kExposed);
    mUrl = addField<MFString>("url", kExposed);
}

BillboardNode::BillboardNode()
{
    mAxisOfRotation = addField<SFVec3f>("axisOfRotation", kExposed, Vec3f{0, 1, 0});
}

CollisionNode::CollisionNode()
{
    mCollide = addField<SFBool>("collide", kExposed, true);
    mProxy = addField<SFNode>("proxy", kField);
}

std::span<const EventDecl> CollisionNode::getEventDecls() const
{
    return kCollisionEvents;
}

TransformNode::TransformNode()
{
    mCenter = addField<SFVec3f>("center", kExposed, Vec3f{0, 0, 0});
    mRotation = addField<SFRotation>("rotation", kExposed, Rotation4f{0, 0, 1, 0});
    mScale = addField<SFVec3f>("scale", kExposed, Vec3f{1, 1, 1});
    mScaleOrientation = addField<SFRotation>("scaleOrientation", kExposed, Rotation4f{0, 0, 1, 0});
    mTranslation = addField<SFVec3f>("translation", kExposed, Vec3f{0, 0, 0});
}

Matrix4 TransformNode::getTransformMatrix() const
{
    const Vec3f& c = getCenter();
    const Vec3f& s = getScale();
    const Vec3f& t = getTranslation();
    Rotation4f inverseScaleOrientation = getScaleOrientation();
    // Negating the angle about the same axis inverts the rotation, which undoes scaleOrientation
    // around the scale.
    inverseScaleOrientation.angle = -inverseScaleOrientation.angle;
    // Factors apply from left to right. With center (1,0,0), scale (2,1,1) and no rotation or
    // translation, the point (2,0,0) moves to (1,0,0), is scaled to (2,0,0) and ends at (3,0,0);
    // the center itself stays put.
    return Matrix4::Translation(-c.x, -c.y, -c.z) * Matrix4::Rotation(inverseScaleOrientation) *
           Matrix4::Scale(s.x, s.y, s.z) * Matrix4::Rotation(getScaleOrientation()) * Matrix4::Rotation(getRotation()) *
           Matrix4::Translation(c.x, c.y, c.z) * Matrix4::Translation(t.x, t.y, t.z);
}

InlineNode::InlineNode()
{
    mUrl = addField<MFString>("url", kExposed);
    mBboxCenter = addField<SFVec3f>("bboxCenter", kField, Vec3f{0, 0, 0});
    mBboxSize = addField<SFVec3f>("bboxSize", kField, Vec3f{-1, -1, -1});
}

LODNode::LODNode()
{
    mLevel = addField<MFNode>("level", kExposed);
    mCenter = addField<SFVec3f>("center", kField, Vec3f{0, 0, 0});
    mRange = addField<MFFloat>("range", kField);
}

SwitchNode::SwitchNode()
{
    mChoice = addField<MFNode>("choice", kExposed);
    // The default of -1 selects no child.
    mWhichChoice = addField<SFInt32>("whichChoice", kExposed, -1);
}

}  // namespace CyberX3D
