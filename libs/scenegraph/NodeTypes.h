// The node types of VRML 97 and the factory that makes a node of a built-in type by name.
#pragma once

#include <string_view>

namespace CyberX3D {

class Node;

enum class NodeType {
    // Grouping nodes
    Anchor,
    Billboard,
    Collision,
    Group,
    Transform,
    Inline,
    LOD,
    Switch,
    // Common nodes
    AudioClip,
    DirectionalLight,
    PointLight,
    Script,
    Shape,
    Sound,
    SpotLight,
    WorldInfo,
    // Sensors
    CylinderSensor,
    PlaneSensor,
    ProximitySensor,
    SphereSensor,
    TimeSensor,
    TouchSensor,
    VisibilitySensor,
    // Geometry
    Box,
    Cone,
    Cylinder,
    ElevationGrid,
    Extrusion,
    IndexedFaceSet,
    IndexedLineSet,
    PointSet,
    Sphere,
    Text,
    // Geometric properties
    Color,
    Coordinate,
    Normal,
    TextureCoordinate,
    // Appearance
    Appearance,
    FontStyle,
    ImageTexture,
    Material,
    MovieTexture,
    PixelTexture,
    TextureTransform,
    // Interpolators
    ColorInterpolator,
    CoordinateInterpolator,
    NormalInterpolator,
    OrientationInterpolator,
    PositionInterpolator,
    ScalarInterpolator,
    // Bindable nodes
    Background,
    Fog,
    NavigationInfo,
    Viewpoint,

    // Not standard node types: an instance of an EXTERNPROTO whose definition was not found, and
    // the hidden root that holds a scene graph's top-level nodes.
    ExternProtoInstance,
    Root,
};

// "Transform" for NodeType::Transform; the names of the two non-standard types are
// "ExternProtoInstance" and "Root".
const char* NodeTypeName(NodeType type);
// The built-in (standard) type of that name; false for any other name.
bool FindBuiltinNodeType(std::string_view name, NodeType& type);
// A new node of a standard type with every field at its default value; null for the
// non-standard types.
Node* CreateBuiltinNode(NodeType type);

}  // namespace CyberX3D
