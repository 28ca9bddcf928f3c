/*
 * Maps node types to their names and back, and constructs the object for a type. One name table,
 * indexed by the enum value, serves both directions: a type is turned into a name by indexing, and
 * a name into a type by scanning for it and casting the position found. The type that the scan
 * yields can go straight to the factory, whose switch picks the class to construct. The table is
 * constant and no call leaves state here for a later one, so the functions can be used in any
 * order.
 */
#include "libs/scenegraph/NodeTypes.h"

#include "libs/scenegraph/AppearanceNodes.h"
#include "libs/scenegraph/BindableNodes.h"
#include "libs/scenegraph/CommonNodes.h"
#include "libs/scenegraph/GeometryNodes.h"
#include "libs/scenegraph/GroupingNodes.h"
#include "libs/scenegraph/InterpolatorNodes.h"
#include "libs/scenegraph/LightNodes.h"
#include "libs/scenegraph/ScriptNode.h"
#include "libs/scenegraph/SensorNodes.h"

#include <iterator>

namespace CyberX3D {

namespace {

// The position carries the meaning: entry i names the enumerator of value i, so the entries must
// stand in the order in which NodeType declares them. Transform, for example, has the value 4 and
// is the fifth entry. A type inserted in the enum needs its name inserted at the same place, or
// the types after it take their neighbours' names.
constexpr const char* kNames[] = {
    "Anchor",
    "Billboard",
    "Collision",
    "Group",
    "Transform",
    "Inline",
    "LOD",
    "Switch",
    "AudioClip",
    "DirectionalLight",
    "PointLight",
    "Script",
    "Shape",
    "Sound",
    "SpotLight",
    "WorldInfo",
    "CylinderSensor",
    "PlaneSensor",
    "ProximitySensor",
    "SphereSensor",
    "TimeSensor",
    "TouchSensor",
    "VisibilitySensor",
    "Box",
    "Cone",
    "Cylinder",
    "ElevationGrid",
    "Extrusion",
    "IndexedFaceSet",
    "IndexedLineSet",
    "PointSet",
    "Sphere",
    "Text",
    "Color",
    "Coordinate",
    "Normal",
    "TextureCoordinate",
    "Appearance",
    "FontStyle",
    "ImageTexture",
    "Material",
    "MovieTexture",
    "PixelTexture",
    "TextureTransform",
    "ColorInterpolator",
    "CoordinateInterpolator",
    "NormalInterpolator",
    "OrientationInterpolator",
    "PositionInterpolator",
    "ScalarInterpolator",
    "Background",
    "Fog",
    "NavigationInfo",
    "Viewpoint",
    "ExternProtoInstance",
    "Root",
};
// Root is the last enumerator, so its value 55 plus one is the number of types, 56. This compares
// counts only: a forgotten name stops the build, but two swapped names pass.
static_assert(std::size(kNames) == static_cast<std::size_t>(NodeType::Root) + 1);

// The standard types fill the values 0 to 53, so the first non-standard one, 54, is also their
// count. A new standard type has to be declared before ExternProtoInstance, or the lookup by name
// does not reach it.
constexpr std::size_t kBuiltinCount = static_cast<std::size_t>(NodeType::ExternProtoInstance);

}  // namespace

const char* NodeTypeName(NodeType type)
{
    // A negative value becomes a huge unsigned index, so the single comparison below covers both
    // ends of the range. The result is never null: a value outside the table gives an empty
    // string.
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(kNames) ? kNames[index] : "";
}

// The match is exact and case-sensitive, so "transform" finds nothing. `type` is written only on
// success and keeps the caller's value otherwise.
bool FindBuiltinNodeType(std::string_view name, NodeType& type)
{
    // Stops before the last two names, so a file that uses "Root" as a node type does not get the
    // hidden root's type.
    for (std::size_t i = 0; i < kBuiltinCount; ++i)
        if (name == kNames[i]) {
            type = static_cast<NodeType>(i);
            return true;
        }
    return false;
}

// The caller owns the new node until it is added to a parent. Each case has to construct the class
// that belongs to its type, since instances of the standard types made for USE also come from this
// factory.
Node* CreateBuiltinNode(NodeType type)
{
    switch (type) {
    case NodeType::Anchor:
        return new AnchorNode();
    case NodeType::Billboard:
        return new BillboardNode();
    case NodeType::Collision:
        return new CollisionNode();
    case NodeType::Group:
        return new GroupNode();
    case NodeType::Transform:
        return new TransformNode();
    case NodeType::Inline:
        return new InlineNode();
    case NodeType::LOD:
        return new LODNode();
    case NodeType::Switch:
        return new SwitchNode();
    case NodeType::AudioClip:
        return new AudioClipNode();
    case NodeType::DirectionalLight:
        return new DirectionalLightNode();
    case NodeType::PointLight:
        return new PointLightNode();
    case NodeType::Script:
        return new ScriptNode();
    case NodeType::Shape:
        return new ShapeNode();
    case NodeType::Sound:
        return new SoundNode();
    case NodeType::SpotLight:
        return new SpotLightNode();
    case NodeType::WorldInfo:
        return new WorldInfoNode();
    case NodeType::CylinderSensor:
        return new CylinderSensorNode();
    case NodeType::PlaneSensor:
        return new PlaneSensorNode();
    case NodeType::ProximitySensor:
        return new ProximitySensorNode();
    case NodeType::SphereSensor:
        return new SphereSensorNode();
    case NodeType::TimeSensor:
        return new TimeSensorNode();
    case NodeType::TouchSensor:
        return new TouchSensorNode();
    case NodeType::VisibilitySensor:
        return new VisibilitySensorNode();
    case NodeType::Box:
        return new BoxNode();
    case NodeType::Cone:
        return new ConeNode();
    case NodeType::Cylinder:
        return new CylinderNode();
    case NodeType::ElevationGrid:
        return new ElevationGridNode();
    case NodeType::Extrusion:
        return new ExtrusionNode();
    case NodeType::IndexedFaceSet:
        return new IndexedFaceSetNode();
    case NodeType::IndexedLineSet:
        return new IndexedLineSetNode();
    case NodeType::PointSet:
        return new PointSetNode();
    case NodeType::Sphere:
        return new SphereNode();
    case NodeType::Text:
        return new TextNode();
    case NodeType::Color:
        return new ColorNode();
    case NodeType::Coordinate:
        return new CoordinateNode();
    case NodeType::Normal:
        return new NormalNode();
    case NodeType::TextureCoordinate:
        return new TextureCoordinateNode();
    case NodeType::Appearance:
        return new AppearanceNode();
    case NodeType::FontStyle:
        return new FontStyleNode();
    case NodeType::ImageTexture:
        return new ImageTextureNode();
    case NodeType::Material:
        return new MaterialNode();
    case NodeType::MovieTexture:
        return new MovieTextureNode();
    case NodeType::PixelTexture:
        return new PixelTextureNode();
    case NodeType::TextureTransform:
        return new TextureTransformNode();
    case NodeType::ColorInterpolator:
        return new ColorInterpolatorNode();
    case NodeType::CoordinateInterpolator:
        return new CoordinateInterpolatorNode();
    case NodeType::NormalInterpolator:
        return new NormalInterpolatorNode();
    case NodeType::OrientationInterpolator:
        return new OrientationInterpolatorNode();
    case NodeType::PositionInterpolator:
        return new PositionInterpolatorNode();
    case NodeType::ScalarInterpolator:
        return new ScalarInterpolatorNode();
    case NodeType::Background:
        return new BackgroundNode();
    case NodeType::Fog:
        return new FogNode();
    case NodeType::NavigationInfo:
        return new NavigationInfoNode();
    case NodeType::Viewpoint:
        return new ViewpointNode();
    // Listed instead of covered by a default label, so that compilers which check switches over
    // enums can warn when a new type has no case. A value outside the enum matches no case and
    // reaches the same null return.
    case NodeType::ExternProtoInstance:
    case NodeType::Root:
        break;
    }
    return nullptr;
}

}  // namespace CyberX3D
