// Helpers shared by the scene-graph tests.
#pragma once

#include "libs/scenegraph/Field.h"
#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"
#include "libs/scenegraph/SceneGraph.h"
#include "libs/scenegraph/SceneLoadFromBuffer.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sgtest {

// Loads VRML text (the header is added when missing) through the buffer path.
inline std::unique_ptr<CyberX3D::SceneGraph> load(const std::string& body)
{
    const std::string text = body.starts_with("#VRML") ? body : "#VRML V2.0 utf8\n" + body;
    auto scene = std::make_unique<CyberX3D::SceneGraph>();
    // The result of the load is not passed on: text that fails to parse still gives a scene
    // object, and a test that depends on success has to look at the scene's parser result or its
    // nodes.
    CyberX3D::LoadSceneFromBuffer(scene.get(), text.data(), text.size(), true, nullptr, nullptr);
    return scene;
}

// The pointers are the scene's own nodes in the order of the walk, not copies, so the scene has to
// outlive the vector. With the result of load() that means keeping the unique_ptr in a variable.
inline std::vector<CyberX3D::Node*> nodesOfType(const CyberX3D::SceneGraph& scene, CyberX3D::NodeType type)
{
    std::vector<CyberX3D::Node*> found;
    for (CyberX3D::Node* node = scene.getNodes(); node; node = scene.nextNode(node))
        if (node->getType() == type)
            found.push_back(node);
    return found;
}

inline std::size_t countType(const CyberX3D::SceneGraph& scene, CyberX3D::NodeType type)
{
    return nodesOfType(scene, type).size();
}

// A field's value as text: numbers separated by blanks, strings quoted, lists in brackets.
inline std::string describe(const CyberX3D::Field& field)
{
    using namespace CyberX3D;
    std::ostringstream out;
    // Folds over the comma operator: the separator starts empty and becomes a blank after the
    // first value, so (1, 0.5, 2) gives "1 0.5 2" with no blank at either end.
    auto vec = [&](auto... v) {
        const char* sep = "";
        ((out << sep << v, sep = " "), ...);
    };
    // The branch is chosen at compile time, since members such as value.x or value.r exist for
    // some of the types and the other branches would not compile for the rest. Numbers fall
    // through to the last branch; bool needs its own or it would print as 1 or 0.
    auto one = [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>)
            out << (value ? "TRUE" : "FALSE");
        else if constexpr (std::is_same_v<T, std::string>)
            out << '"' << value << '"';
        else if constexpr (std::is_same_v<T, Vec2f>)
            vec(value.x, value.y);
        else if constexpr (std::is_same_v<T, Vec3f>)
            vec(value.x, value.y, value.z);
        else if constexpr (std::is_same_v<T, Color3f>)
            vec(value.r, value.g, value.b);
        else if constexpr (std::is_same_v<T, Rotation4f>)
            vec(value.x, value.y, value.z, value.angle);
        else if constexpr (std::is_same_v<T, Image>) {
            // Pixels follow the three sizes as plain decimal numbers, each with a blank in front,
            // so an image without pixels ends right after its component count.
            vec(value.width, value.height, value.components);
            for (uint32_t pixel : value.pixels)
                out << " " << pixel;
        } else if constexpr (std::is_same_v<T, Node*>)
            out << (value ? value->getTypeName() : "NULL");
        else
            out << value;
    };
    // The comma keeps elements of several numbers apart: two Vec2f values give "[0 0, 1 0]", and
    // an empty list gives "[]".
    auto many = [&](const auto& values) {
        out << '[';
        const char* sep = "";
        for (const auto& value : values) {
            out << sep;
            one(value);
            sep = ", ";
        }
        out << ']';
    };
    // The casts are unchecked, so the type a field reports has to match its class. There is no
    // default label, which lets a compiler that warns about unhandled enumerators point at a new
    // FieldType. Unknown writes nothing and gives an empty text.
    switch (field.getType()) {
    case FieldType::SFBool: one(static_cast<const SFBool&>(field).getValue()); break;
    case FieldType::SFInt32: one(static_cast<const SFInt32&>(field).getValue()); break;
    case FieldType::SFFloat: one(static_cast<const SFFloat&>(field).getValue()); break;
    case FieldType::SFTime: one(static_cast<const SFTime&>(field).getValue()); break;
    case FieldType::SFString: one(static_cast<const SFString&>(field).getValue()); break;
    case FieldType::SFVec2f: one(static_cast<const SFVec2f&>(field).getValue()); break;
    case FieldType::SFVec3f: one(static_cast<const SFVec3f&>(field).getValue()); break;
    case FieldType::SFColor: one(static_cast<const SFColor&>(field).getValue()); break;
    case FieldType::SFRotation: one(static_cast<const SFRotation&>(field).getValue()); break;
    case FieldType::SFImage: one(static_cast<const SFImage&>(field).getValue()); break;
    case FieldType::SFNode: one(static_cast<const SFNode&>(field).getValue()); break;
    case FieldType::MFInt32: many(static_cast<const MFInt32&>(field).getValues()); break;
    case FieldType::MFFloat: many(static_cast<const MFFloat&>(field).getValues()); break;
    case FieldType::MFTime: many(static_cast<const MFTime&>(field).getValues()); break;
    case FieldType::MFString: many(static_cast<const MFString&>(field).getValues()); break;
    case FieldType::MFVec2f: many(static_cast<const MFVec2f&>(field).getValues()); break;
    case FieldType::MFVec3f: many(static_cast<const MFVec3f&>(field).getValues()); break;
    case FieldType::MFColor: many(static_cast<const MFColor&>(field).getValues()); break;
    case FieldType::MFRotation: many(static_cast<const MFRotation&>(field).getValues()); break;
    case FieldType::MFNode: many(static_cast<const MFNode&>(field).getValues()); break;
    case FieldType::Unknown: break;
    }
    return out.str();
}

// The value of a node's field as text, or "<no field>".
inline std::string fieldText(const CyberX3D::Node* node, const char* name)
{
    // A null node and a missing field give the same text, so a comparison in a test fails with a
    // readable value instead of reading through a null pointer.
    const CyberX3D::Field* field = node ? node->getField(name) : nullptr;
    return field ? describe(*field) : "<no field>";
}

}  // namespace sgtest
