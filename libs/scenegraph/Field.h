// The base of every field: a named, typed value slot of a node, or an event of its interface.
#pragma once

#include <string>
#include <string_view>

namespace CyberX3D {

enum class FieldType {
    SFBool,
    SFInt32,
    SFFloat,
    SFTime,
    SFString,
    SFVec2f,
    SFVec3f,
    SFColor,
    SFRotation,
    SFImage,
    SFNode,
    MFInt32,
    MFFloat,
    MFTime,
    MFString,
    MFVec2f,
    MFVec3f,
    MFColor,
    MFRotation,
    MFNode,
    Unknown,
};

// How a field takes part in the node's interface. Events have a type but hold no value.
enum class FieldAccess { Field, ExposedField, EventIn, EventOut };

const char* FieldTypeName(FieldType type);
// "SFVec3f" -> FieldType::SFVec3f; FieldType::Unknown for anything else.
FieldType FindFieldType(std::string_view name);
const char* FieldAccessName(FieldAccess access);
inline bool IsNodeFieldType(FieldType type) { return type == FieldType::SFNode || type == FieldType::MFNode; }
inline bool IsSingleFieldType(FieldType type) { return type <= FieldType::SFNode; }

class Field {
public:
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& getName() const { return mName; }
    FieldType getType() const { return mType; }
    const char* getTypeName() const { return FieldTypeName(mType); }
    FieldAccess getAccess() const { return mAccess; }
    bool isEvent() const { return mAccess == FieldAccess::EventIn || mAccess == FieldAccess::EventOut; }
    bool isNodeField() const { return IsNodeFieldType(mType); }
    bool isSingleValue() const { return IsSingleFieldType(mType); }

    // Takes the value of a field of the same type (multiple values are shared until written);
    // false for another type. Node fields copy their node pointers only: who owns the nodes is the
    // business of the node holding the field.
    virtual bool copyValueFrom(const Field& other) = 0;
    // A new field of the same name, type and access with a copy of this value.
    virtual Field* clone() const = 0;

    // Creates a field of the given type with the type's default value (zero, empty, FALSE, NULL).
    static Field* Create(FieldType type, std::string name, FieldAccess access);

protected:
    Field(FieldType type, std::string name, FieldAccess access)
        : mName(std::move(name)), mType(type), mAccess(access)
    {
    }

private:
    std::string mName;
    FieldType mType;
    FieldAccess mAccess;
};

}  // namespace CyberX3D
