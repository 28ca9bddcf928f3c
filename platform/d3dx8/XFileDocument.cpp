#include "d3dx8/XFileDocument.h"

#include <cmath>

namespace d3dx8 {

namespace {

const XObject* findIn(const XObject& object, const std::string& name)
{
    if (object.name == name)
        return &object;
    for (const XObject::Child& child : object.children) {
        if (child.object) {
            if (const XObject* found = findIn(*child.object, name))
                return found;
        }
    }
    return nullptr;
}

}  // namespace

const XObject* XDocument::findNamed(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    for (const auto& object : objects) {
        if (const XObject* found = findIn(*object, name))
            return found;
    }
    return nullptr;
}

bool XValueCursor::readUInt(uint32_t& out)
{
    if (position_ >= object_.values.size())
        return false;
    const XValue& value = object_.values[position_];
    if (value.kind != XValue::Kind::Integer || !(value.number >= 0.0) || value.number > 4294967295.0)
        return false;
    out = static_cast<uint32_t>(value.number);
    ++position_;
    return true;
}

bool XValueCursor::readFloat(float& out)
{
    if (position_ >= object_.values.size())
        return false;
    const XValue& value = object_.values[position_];
    if (value.kind == XValue::Kind::String)
        return false;
    // Out-of-range doubles saturate to infinity instead of overflowing the conversion.
    if (value.number > 3.4028234663852886e38)
        out = INFINITY;
    else if (value.number < -3.4028234663852886e38)
        out = -INFINITY;
    else
        out = static_cast<float>(value.number);
    ++position_;
    return true;
}

bool XValueCursor::readString(std::string& out)
{
    if (position_ >= object_.values.size())
        return false;
    const XValue& value = object_.values[position_];
    if (value.kind != XValue::Kind::String || value.stringIndex >= object_.strings.size())
        return false;
    out = object_.strings[value.stringIndex];
    ++position_;
    return true;
}

}  // namespace d3dx8
