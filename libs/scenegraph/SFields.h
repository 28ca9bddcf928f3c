// Single-value fields. Each class allocates from an arena of its own.
#pragma once

#include "libs/scenegraph/Field.h"
#include "libs/scenegraph/FieldValues.h"
#include "libs/scenegraph/NodeArena.h"

#include <cstdint>
#include <string>

namespace CyberX3D {

class Node;

// Derived is the concrete class itself, which lets clone() create the right type without each
// class writing its own. Type is the tag handed to Field and the one that copyValueFrom()
// compares.
template <typename Derived, typename T, FieldType Type>
class SField : public Field, public ArenaAllocated<Derived> {
public:
    using ValueType = T;
    using ArenaAllocated<Derived>::operator new;
    using ArenaAllocated<Derived>::operator delete;

    // The value comes before the access, so a caller that wants another access has to give a value
    // too, as in SFBool("on", false, FieldAccess::ExposedField).
    explicit SField(std::string name, T value = T(), FieldAccess access = FieldAccess::Field)
        : Field(Type, std::move(name), access), mValue(std::move(value))
    {
    }

    const T& getValue() const { return mValue; }
    void setValue(T value) { mValue = std::move(value); }

    bool copyValueFrom(const Field& other) override
    {
        // Each FieldType here belongs to a single class, so this test is what makes the cast below
        // valid. On a mismatch the old value stays; on a match only the value is taken, not the
        // name or access.
        if (other.getType() != Type)
            return false;
        mValue = static_cast<const Derived&>(other).mValue;
        return true;
    }
    // For an SFNode this copies the pointer, so both fields then name the same node.
    Field* clone() const override { return new Derived(getName(), mValue, getAccess()); }

private:
    T mValue;
};

class SFBool final : public SField<SFBool, bool, FieldType::SFBool> {
public:
    using SField::SField;
};

class SFInt32 final : public SField<SFInt32, int32_t, FieldType::SFInt32> {
public:
    using SField::SField;
};

class SFFloat final : public SField<SFFloat, float, FieldType::SFFloat> {
public:
    using SField::SField;
};

// A double because VRML times count seconds from 1970: near 1.7e9 neighbouring floats lie 128
// apart.
class SFTime final : public SField<SFTime, double, FieldType::SFTime> {
public:
    using SField::SField;
};

class SFString final : public SField<SFString, std::string, FieldType::SFString> {
public:
    using SField::SField;
};

class SFVec2f final : public SField<SFVec2f, Vec2f, FieldType::SFVec2f> {
public:
    using SField::SField;
    // The caller provides room for two floats. Declaring this overload hides the inherited
    // getValue(), which the using line below brings back.
    void getValue(float v[2]) const { v[0] = SField::getValue().x, v[1] = SField::getValue().y; }
    using SField::getValue;
};

class SFVec3f final : public SField<SFVec3f, Vec3f, FieldType::SFVec3f> {
public:
    using SField::SField;
    void getValue(float v[3]) const;
    using SField::getValue;
};

class SFColor final : public SField<SFColor, Color3f, FieldType::SFColor> {
public:
    using SField::SField;
    void getValue(float c[3]) const;
    using SField::getValue;
};

class SFRotation final : public SField<SFRotation, Rotation4f, FieldType::SFRotation> {
public:
    using SField::SField;
    // Axis x, y, z and the angle in radians.
    void getValue(float r[4]) const;
    using SField::getValue;
};

class SFImage final : public SField<SFImage, Image, FieldType::SFImage> {
public:
    using SField::SField;
};

// The node a node-valued field holds (null for NULL). It does not own the node: children belong
// to the node that holds the field, see Node.
class SFNode final : public SField<SFNode, Node*, FieldType::SFNode> {
public:
    explicit SFNode(std::string name, Node* value = nullptr, FieldAccess access = FieldAccess::Field)
        : SField(std::move(name), value, access)
    {
    }
};

}  // namespace CyberX3D
