// Multiple-value fields. The values are shared between copies (a USE instance, a PROTO field
// taken by IS) until one of them is written, so copying a field never copies its array.
#pragma once

#include "libs/scenegraph/Field.h"
#include "libs/scenegraph/FieldValues.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CyberX3D {

class Node;

template <typename Derived, typename T, FieldType Type>
class MField : public Field {
public:
    using ValueType = T;

    explicit MField(std::string name, std::vector<T> values = {}, FieldAccess access = FieldAccess::Field)
        : Field(Type, std::move(name), access)
    {
        if (!values.empty())
            mValues = std::make_shared<std::vector<T>>(std::move(values));
    }

    const std::vector<T>& getValues() const { return mValues ? *mValues : empty(); }
    std::size_t getSize() const { return mValues ? mValues->size() : 0; }
    bool isEmpty() const { return getSize() == 0; }
    // The value at an index; the caller checks the index against getSize().
    const T& get1Value(std::size_t index) const { return (*mValues)[index]; }

    void setValues(std::vector<T> values)
    {
        mValues = values.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(values));
    }
    void addValue(T value) { writable().push_back(std::move(value)); }
    // Room for `count` further values, so that adding them cannot fail.
    void reserveMore(std::size_t count)
    {
        std::vector<T>& values = writable();
        values.reserve(values.size() + count);
    }
    void clear() { mValues.reset(); }

    bool copyValueFrom(const Field& other) override
    {
        if (other.getType() != Type)
            return false;
        mValues = static_cast<const Derived&>(other).mValues;
        return true;
    }
    Field* clone() const override
    {
        auto* copy = new Derived(getName(), {}, getAccess());
        copy->mValues = mValues;
        return copy;
    }

protected:
    static const std::vector<T>& empty()
    {
        static const std::vector<T> none;
        return none;
    }
    std::vector<T>& writable()
    {
        if (!mValues)
            mValues = std::make_shared<std::vector<T>>();
        else if (mValues.use_count() > 1)
            mValues = std::make_shared<std::vector<T>>(*mValues);
        return *mValues;
    }

private:
    std::shared_ptr<std::vector<T>> mValues;
};

class MFInt32 final : public MField<MFInt32, int32_t, FieldType::MFInt32> {
public:
    using MField::MField;
};

class MFFloat final : public MField<MFFloat, float, FieldType::MFFloat> {
public:
    using MField::MField;
};

class MFTime final : public MField<MFTime, double, FieldType::MFTime> {
public:
    using MField::MField;
};

class MFString final : public MField<MFString, std::string, FieldType::MFString> {
public:
    using MField::MField;
};

class MFVec2f final : public MField<MFVec2f, Vec2f, FieldType::MFVec2f> {
public:
    using MField::MField;
};

class MFVec3f final : public MField<MFVec3f, Vec3f, FieldType::MFVec3f> {
public:
    using MField::MField;
};

class MFColor final : public MField<MFColor, Color3f, FieldType::MFColor> {
public:
    using MField::MField;
};

class MFRotation final : public MField<MFRotation, Rotation4f, FieldType::MFRotation> {
public:
    using MField::MField;
};

// The nodes a node-valued field holds, in order. It does not own them: children belong to the
// node that holds the field, see Node.
class MFNode final : public MField<MFNode, Node*, FieldType::MFNode> {
public:
    using MField::MField;
    void removeValue(const Node* node);
};

}  // namespace CyberX3D
