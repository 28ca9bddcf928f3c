/*
 * Gives the sensor node types their fields, with default values, and their lists of outgoing
 * events. A constructor adds its fields after the SensorNode constructor has run, and keeps the
 * pointers from addField in the members that the header declares. getEventDecls hands out a view
 * of a constant table, so nodes of one type share their event declarations, while each node adds
 * fields of its own.
 */
#include "libs/scenegraph/SensorNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;
constexpr FieldAccess kOut = FieldAccess::EventOut;

// The tables have static storage, so the spans made from them stay valid after getEventDecls
// returns; an array local to the method would dangle.
constexpr EventDecl kCylinderSensorEvents[] = {
    {"isActive", FieldType::SFBool, kOut},
    {"rotation_changed", FieldType::SFRotation, kOut},
    {"trackPoint_changed", FieldType::SFVec3f, kOut},
};

constexpr EventDecl kPlaneSensorEvents[] = {
    {"isActive", FieldType::SFBool, kOut},
    {"trackPoint_changed", FieldType::SFVec3f, kOut},
    {"translation_changed", FieldType::SFVec3f, kOut},
};

constexpr EventDecl kProximitySensorEvents[] = {
    {"isActive", FieldType::SFBool, kOut},         {"position_changed", FieldType::SFVec3f, kOut},
    {"orientation_changed", FieldType::SFRotation, kOut}, {"enterTime", FieldType::SFTime, kOut},
    {"exitTime", FieldType::SFTime, kOut},
};

constexpr EventDecl kSphereSensorEvents[] = {
    {"isActive", FieldType::SFBool, kOut},
    {"rotation_changed", FieldType::SFRotation, kOut},
    {"trackPoint_changed", FieldType::SFVec3f, kOut},
};

constexpr EventDecl kTimeSensorEvents[] = {
    {"cycleTime", FieldType::SFTime, kOut},
    {"fraction_changed", FieldType::SFFloat, kOut},
    {"isActive", FieldType::SFBool, kOut},
    {"time", FieldType::SFTime, kOut},
};

constexpr EventDecl kTouchSensorEvents[] = {
    {"hitNormal_changed", FieldType::SFVec3f, kOut},   {"hitPoint_changed", FieldType::SFVec3f, kOut},
    {"hitTexCoord_changed", FieldType::SFVec2f, kOut}, {"isActive", FieldType::SFBool, kOut},
    {"isOver", FieldType::SFBool, kOut},               {"touchTime", FieldType::SFTime, kOut},
};

constexpr EventDecl kVisibilitySensorEvents[] = {
    {"enterTime", FieldType::SFTime, kOut},
    {"exitTime", FieldType::SFTime, kOut},
    {"isActive", FieldType::SFBool, kOut},
};

}  // namespace

SensorNode::SensorNode()
{
    // Runs before the body of a derived constructor, so enabled is added ahead of the fields
    // specific to a type.
    mEnabled = addField<SFBool>("enabled", kExposed, true);
}

CylinderSensorNode::CylinderSensorNode()
{
    mAutoOffset = addField<SFBool>("autoOffset", kExposed, true);
    // In radians: 0.262 is about 15 degrees.
    mDiskAngle = addField<SFFloat>("diskAngle", kExposed, 0.262f);
    // The default maximum, -1, lies below the default minimum, 0; in VRML 97 that order means the
    // rotation is not clamped.
    mMaxAngle = addField<SFFloat>("maxAngle", kExposed, -1.0f);
    mMinAngle = addField<SFFloat>("minAngle", kExposed, 0.0f);
    mOffset = addField<SFFloat>("offset", kExposed, 0.0f);
}

std::span<const EventDecl> CylinderSensorNode::getEventDecls() const
{
    // The span takes its length from the array type, so a row added to the table needs no change
    // here.
    return kCylinderSensorEvents;
}

PlaneSensorNode::PlaneSensorNode()
{
    mAutoOffset = addField<SFBool>("autoOffset", kExposed, true);
    // Both components lie below those of minPosition (-1 against 0), which in VRML 97 leaves the
    // movement unclamped on both axes.
    mMaxPosition = addField<SFVec2f>("maxPosition", kExposed, Vec2f{-1, -1});
    mMinPosition = addField<SFVec2f>("minPosition", kExposed, Vec2f{0, 0});
    mOffset = addField<SFVec3f>("offset", kExposed, Vec3f{0, 0, 0});
}

std::span<const EventDecl> PlaneSensorNode::getEventDecls() const
{
    return kPlaneSensorEvents;
}

ProximitySensorNode::ProximitySensorNode()
{
    mCenter = addField<SFVec3f>("center", kExposed, Vec3f{0, 0, 0});
    // A zero size encloses no volume, and by the VRML 97 rules such a sensor generates no events
    // until a size is set.
    mSize = addField<SFVec3f>("size", kExposed, Vec3f{0, 0, 0});
}

std::span<const EventDecl> ProximitySensorNode::getEventDecls() const
{
    return kProximitySensorEvents;
}

SphereSensorNode::SphereSensorNode()
{
    mAutoOffset = addField<SFBool>("autoOffset", kExposed, true);
    // Axis 0 1 0 with angle 0, which is no rotation.
    mOffset = addField<SFRotation>("offset", kExposed, Rotation4f{0, 1, 0, 0});
}

std::span<const EventDecl> SphereSensorNode::getEventDecls() const
{
    return kSphereSensorEvents;
}

TimeSensorNode::TimeSensorNode()
{
    mCycleInterval = addField<SFTime>("cycleInterval", kExposed, 1.0);
    mLoop = addField<SFBool>("loop", kExposed, false);
    mStartTime = addField<SFTime>("startTime", kExposed, 0.0);
    // VRML 97 ignores a stop time that is not later than the start time, so the defaults, 0 and 0,
    // set no stop.
    mStopTime = addField<SFTime>("stopTime", kExposed, 0.0);
}

std::span<const EventDecl> TimeSensorNode::getEventDecls() const
{
    return kTimeSensorEvents;
}

std::span<const EventDecl> TouchSensorNode::getEventDecls() const
{
    return kTouchSensorEvents;
}

VisibilitySensorNode::VisibilitySensorNode()
{
    mCenter = addField<SFVec3f>("center", kExposed, Vec3f{0, 0, 0});
    mSize = addField<SFVec3f>("size", kExposed, Vec3f{0, 0, 0});
}

std::span<const EventDecl> VisibilitySensorNode::getEventDecls() const
{
    return kVisibilitySensorEvents;
}

}  // namespace CyberX3D
