/*
 * Maps field types and access kinds to their names, creates fields from a type known only at run
 * time, and holds the few value methods that need more than a line. The name table and the
 * FieldType enum share one order, which lets a type serve directly as an index and a found index
 * be cast back to a type. Create is the counterpart for objects: a type found by name can be
 * passed to it to get an empty field.
 */
#include "libs/scenegraph/Field.h"

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/SFields.h"

#include <algorithm>
#include <iterator>

namespace CyberX3D {

namespace {

// Must follow the order of FieldType exactly: SFVec3f has the value 6 and its name stands at index
// 6.
constexpr const char* kTypeNames[] = {
    "SFBool",  "SFInt32", "SFFloat", "SFTime",  "SFString", "SFVec2f",  "SFVec3f",
    "SFColor", "SFRotation", "SFImage", "SFNode",  "MFInt32", "MFFloat",  "MFTime",
    "MFString", "MFVec2f", "MFVec3f", "MFColor", "MFRotation", "MFNode",
};
// Unknown comes last in the enum, so its value equals the number of real types, 20. The check
// compares counts only; the order has to be kept by hand.
static_assert(std::size(kTypeNames) == static_cast<std::size_t>(FieldType::Unknown));

}  // namespace

const char* FieldTypeName(FieldType type)
{
    const auto index = static_cast<std::size_t>(type);
    // Unknown has the value 20, which is not below the table size, so it takes the "unknown"
    // branch instead of reading past the end.
    return index < std::size(kTypeNames) ? kTypeNames[index] : "unknown";
}

FieldType FindFieldType(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
        if (name == kTypeNames[i])
            return static_cast<FieldType>(i);
    // The match is exact and case-sensitive, so "sfvec3f" ends here too.
    return FieldType::Unknown;
}

const char* FieldAccessName(FieldAccess access)
{
    switch (access) {
    case FieldAccess::Field:
        return "field";
    case FieldAccess::ExposedField:
        return "exposedField";
    case FieldAccess::EventIn:
        return "eventIn";
    case FieldAccess::EventOut:
        return "eventOut";
    }
    // Reached only for a value outside the four enumerators.
    return "field";
}

// The field is allocated with new and returned as a raw pointer, so the caller must take charge of
// it. Unknown yields null, which has to be checked when the type came from FindFieldType. A new
// FieldType needs a case here as well as a name in the table.
Field* Field::Create(FieldType type, std::string name, FieldAccess access)
{
    switch (type) {
    case FieldType::SFBool:
        // Only one case runs per call, so the name is moved at most once.
        return new SFBool(std::move(name), false, access);
    case FieldType::SFInt32:
        return new SFInt32(std::move(name), 0, access);
    case FieldType::SFFloat:
        return new SFFloat(std::move(name), 0.0f, access);
    case FieldType::SFTime:
        return new SFTime(std::move(name), 0.0, access);
    case FieldType::SFString:
        return new SFString(std::move(name), {}, access);
    case FieldType::SFVec2f:
        return new SFVec2f(std::move(name), {}, access);
    case FieldType::SFVec3f:
        return new SFVec3f(std::move(name), {}, access);
    case FieldType::SFColor:
        return new SFColor(std::move(name), {}, access);
    case FieldType::SFRotation:
        // The empty braces give Rotation4f its member defaults: axis (0, 0, 1) and angle 0, not
        // four zeros.
        return new SFRotation(std::move(name), {}, access);
    case FieldType::SFImage:
        return new SFImage(std::move(name), {}, access);
    case FieldType::SFNode:
        return new SFNode(std::move(name), nullptr, access);
    case FieldType::MFInt32:
        return new MFInt32(std::move(name), {}, access);
    case FieldType::MFFloat:
        return new MFFloat(std::move(name), {}, access);
    case FieldType::MFTime:
        return new MFTime(std::move(name), {}, access);
    case FieldType::MFString:
        return new MFString(std::move(name), {}, access);
    case FieldType::MFVec2f:
        return new MFVec2f(std::move(name), {}, access);
    case FieldType::MFVec3f:
        return new MFVec3f(std::move(name), {}, access);
    case FieldType::MFColor:
        return new MFColor(std::move(name), {}, access);
    case FieldType::MFRotation:
        return new MFRotation(std::move(name), {}, access);
    case FieldType::MFNode:
        return new MFNode(std::move(name), {}, access);
    case FieldType::Unknown:
        break;
    }
    return nullptr;
}

// Copies the components into the caller's array, which must have room for three floats.
void SFVec3f::getValue(float v[3]) const
{
    const Vec3f& value = getValue();
    v[0] = value.x, v[1] = value.y, v[2] = value.z;
}

void SFColor::getValue(float c[3]) const
{
    const Color3f& value = getValue();
    c[0] = value.r, c[1] = value.g, c[2] = value.b;
}

// Needs room for four floats: the axis in the first three and the angle in radians in the last.
void SFRotation::getValue(float r[4]) const
{
    const Rotation4f& value = getValue();
    r[0] = value.x, r[1] = value.y, r[2] = value.z, r[3] = value.angle;
}

// Removes every occurrence of the node and keeps the order of the rest: removing a from [a, b, a]
// leaves [b]. The node itself is not deleted.
void MFNode::removeValue(const Node* node)
{
    if (isEmpty())
        return;
    // Works on a local copy and writes it back through setValues, so the field changes in one
    // step. The write happens even when the node was not in the list.
    std::vector<Node*> values = getValues();
    values.erase(std::remove(values.begin(), values.end(), node), values.end());
    setValues(std::move(values));
}

}  // namespace CyberX3D
