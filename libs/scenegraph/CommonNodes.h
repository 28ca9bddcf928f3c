// Common nodes: Shape, Sound, AudioClip and WorldInfo.
#pragma once

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

namespace CyberX3D {

// Forward declarations are enough for the pointer return types below and keep the appearance and
// geometry headers out of this one.
class AppearanceNode;
class Geometry3DNode;

// Pairs a geometry with its appearance. The fields are generic SFNode slots that can hold a node
// of any type, so the typed getters do the checking at the time of reading.
class ShapeNode final : public Node {
public:
    ShapeNode();
    NodeType getType() const override { return NodeType::Shape; }
    SCENEGRAPH_FIELD(SFNode, Appearance, mAppearance)
    SCENEGRAPH_FIELD(SFNode, Geometry, mGeometry)

    // The nodes of the two fields, when they hold a node of the right kind.
    AppearanceNode* getAppearanceNode() const;
    // Returns null when the field is empty or holds something other than a geometry. The result is
    // a plain pointer to the node in the field, and no ownership passes to the caller.
    Geometry3DNode* getGeometry3DNode() const;

private:
    SFNode* mAppearance;
    SFNode* mGeometry;
};

class SoundNode final : public Node {
public:
    SoundNode();
    NodeType getType() const override { return NodeType::Sound; }
    SCENEGRAPH_FIELD(SFVec3f, Direction, mDirection)
    SCENEGRAPH_FIELD(SFFloat, Intensity, mIntensity)
    SCENEGRAPH_FIELD(SFVec3f, Location, mLocation)
    SCENEGRAPH_FIELD(SFFloat, MaxBack, mMaxBack)
    SCENEGRAPH_FIELD(SFFloat, MaxFront, mMaxFront)
    SCENEGRAPH_FIELD(SFFloat, MinBack, mMinBack)
    SCENEGRAPH_FIELD(SFFloat, MinFront, mMinFront)
    SCENEGRAPH_FIELD(SFFloat, Priority, mPriority)
    SCENEGRAPH_FIELD(SFNode, Source, mSource)
    SCENEGRAPH_FIELD(SFBool, Spatialize, mSpatialize)

private:
    // As in the other nodes, these pointers are set only in the constructor body, so none may be
    // read before its addField call.
    SFVec3f* mDirection;
    SFFloat* mIntensity;
    SFVec3f* mLocation;
    SFFloat* mMaxBack;
    SFFloat* mMaxFront;
    SFFloat* mMinBack;
    SFFloat* mMinFront;
    SFFloat* mPriority;
    // A generic node slot; this class does not check which type of node is put in it.
    SFNode* mSource;
    // The only plain field of this node; the others are exposed.
    SFBool* mSpatialize;
};

class AudioClipNode final : public Node {
public:
    AudioClipNode();
    NodeType getType() const override { return NodeType::AudioClip; }
    // Lists only the two outgoing events, duration_changed and isActive. The exposed fields are
    // not repeated there.
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFString, Description, mDescription)
    SCENEGRAPH_FIELD(SFBool, Loop, mLoop)
    SCENEGRAPH_FIELD(SFFloat, Pitch, mPitch)
    SCENEGRAPH_FIELD(SFTime, StartTime, mStartTime)
    SCENEGRAPH_FIELD(SFTime, StopTime, mStopTime)
    SCENEGRAPH_MFIELD(MFString, Url, mUrl)

private:
    SFString* mDescription;
    SFBool* mLoop;
    SFFloat* mPitch;
    // Times are held as SFTime, whose starting value is a double, unlike the float used for pitch.
    SFTime* mStartTime;
    SFTime* mStopTime;
    MFString* mUrl;
};

class WorldInfoNode final : public Node {
public:
    WorldInfoNode();
    NodeType getType() const override { return NodeType::WorldInfo; }
    SCENEGRAPH_MFIELD(MFString, Info, mInfo)
    SCENEGRAPH_FIELD(SFString, Title, mTitle)

private:
    // Both fields are plain ones, so the node declares nothing that an event could change.
    MFString* mInfo;
    SFString* mTitle;
};

}  // namespace CyberX3D
