// Sensor nodes: CylinderSensor, PlaneSensor, ProximitySensor, SphereSensor, TimeSensor,
// TouchSensor and VisibilitySensor. Their fields are kept; nothing here runs them.
#pragma once

#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

namespace CyberX3D {

// Holds the one field that the sensors share, so code with a SensorNode pointer can reach it
// without knowing the concrete type.
class SensorNode : public Node {
public:
    SCENEGRAPH_FIELD(SFBool, Enabled, mEnabled)

protected:
    // Protected, so a sensor can be built only as one of the derived types.
    SensorNode();

    // Has no initialiser; the constructor sets it from addField. The same holds for the field
    // pointers of the derived classes, so a new member needs its own addField call or it stays
    // indeterminate.
    SFBool* mEnabled;
};

class CylinderSensorNode final : public SensorNode {
public:
    CylinderSensorNode();
    NodeType getType() const override { return NodeType::CylinderSensor; }
    std::span<const EventDecl> getEventDecls() const override;
    // The type given here, the type of the member and the type in the addField call must agree;
    // for this field all three are SFBool.
    SCENEGRAPH_FIELD(SFBool, AutoOffset, mAutoOffset)
    SCENEGRAPH_FIELD(SFFloat, DiskAngle, mDiskAngle)
    SCENEGRAPH_FIELD(SFFloat, MaxAngle, mMaxAngle)
    SCENEGRAPH_FIELD(SFFloat, MinAngle, mMinAngle)
    SCENEGRAPH_FIELD(SFFloat, Offset, mOffset)

private:
    SFBool* mAutoOffset;
    SFFloat* mDiskAngle;
    SFFloat* mMaxAngle;
    SFFloat* mMinAngle;
    // A single angle in radians, where PlaneSensor has a vector and SphereSensor a rotation under
    // the same field name.
    SFFloat* mOffset;
};

class PlaneSensorNode final : public SensorNode {
public:
    PlaneSensorNode();
    NodeType getType() const override { return NodeType::PlaneSensor; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFBool, AutoOffset, mAutoOffset)
    SCENEGRAPH_FIELD(SFVec2f, MaxPosition, mMaxPosition)
    SCENEGRAPH_FIELD(SFVec2f, MinPosition, mMinPosition)
    SCENEGRAPH_FIELD(SFVec3f, Offset, mOffset)

private:
    SFBool* mAutoOffset;
    // The limits have two components, for x and y within the sensor's plane, although mOffset
    // below is a 3D vector.
    SFVec2f* mMaxPosition;
    SFVec2f* mMinPosition;
    SFVec3f* mOffset;
};

class ProximitySensorNode final : public SensorNode {
public:
    ProximitySensorNode();
    NodeType getType() const override { return NodeType::ProximitySensor; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFVec3f, Center, mCenter)
    SCENEGRAPH_FIELD(SFVec3f, Size, mSize)

private:
    SFVec3f* mCenter;
    SFVec3f* mSize;
};

class SphereSensorNode final : public SensorNode {
public:
    SphereSensorNode();
    NodeType getType() const override { return NodeType::SphereSensor; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFBool, AutoOffset, mAutoOffset)
    SCENEGRAPH_FIELD(SFRotation, Offset, mOffset)

private:
    SFBool* mAutoOffset;
    SFRotation* mOffset;
};

class TimeSensorNode final : public SensorNode {
public:
    TimeSensorNode();
    NodeType getType() const override { return NodeType::TimeSensor; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFTime, CycleInterval, mCycleInterval)
    SCENEGRAPH_FIELD(SFBool, Loop, mLoop)
    SCENEGRAPH_FIELD(SFTime, StartTime, mStartTime)
    SCENEGRAPH_FIELD(SFTime, StopTime, mStopTime)

private:
    // A duration in seconds, while mStartTime and mStopTime are points in time.
    SFTime* mCycleInterval;
    SFBool* mLoop;
    SFTime* mStartTime;
    SFTime* mStopTime;
};

// Adds no field of its own, so the implicit constructor is enough: it calls the protected
// SensorNode constructor, which adds enabled.
class TouchSensorNode final : public SensorNode {
public:
    NodeType getType() const override { return NodeType::TouchSensor; }
    std::span<const EventDecl> getEventDecls() const override;
};

class VisibilitySensorNode final : public SensorNode {
public:
    VisibilitySensorNode();
    NodeType getType() const override { return NodeType::VisibilitySensor; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFVec3f, Center, mCenter)
    SCENEGRAPH_FIELD(SFVec3f, Size, mSize)

private:
    SFVec3f* mCenter;
    SFVec3f* mSize;
};

}  // namespace CyberX3D
