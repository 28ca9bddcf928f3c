/*
 * Looks up objects by name in the parsed tree and reads an object's primitive values straight from
 * the document's bytes. A cursor starts at the object's body and takes tokens through nextValue(),
 * on which the typed reads and skip() are built; nested objects and references are stepped over by
 * jumping to their recorded ends. Once the end is met, ended_ stays set and later reads fail. The
 * object must outlive its cursor, which keeps a reference to it.
 */
#include "d3dx8/XFileDocument.h"

#include <cmath>

namespace d3dx8 {

namespace {

// Depth first, the object before its children, so among equal names the first in file order wins.
// References are not followed, which keeps the walk within the tree.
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
    // Objects without a name hold an empty one, so an empty search would otherwise match the first
    // of them.
    if (name.empty())
        return nullptr;
    for (const auto& object : objects) {
        if (const XObject* found = findIn(*object, name))
            return found;
    }
    return nullptr;
}

XValueCursor::XValueCursor(const XDocument& document, const XObject& object)
    : object_(object),
      binary_(document.binary),
      text_(document.body, document.bodySize),
      binaryTokens_(document.body, document.bodySize, document.doubles)
{
    if (binary_)
        binaryTokens_.seek(object.bodyBegin);
    else
        text_.seek(object.bodyBegin);
}

bool XValueCursor::nextValue(XToken& token)
{
    while (!ended_) {
        if (binary_) {
            if (binaryTokens_.nextInList(token))
                return true;
            token = binaryTokens_.next();
        } else {
            text_.skipSeparators();
            if (text_.nextPlainNumber(token))
                return true;
            token = text_.next();
        }
        switch (token.kind) {
        case XToken::Kind::Integer:
        case XToken::Kind::Float:
        case XToken::Kind::String:
            return true;
        case XToken::Kind::Name:
        case XToken::Kind::OpenBrace:
            // A nested object or a reference: its values are its own.
            if (child_ >= object_.children.size()) {
                ended_ = true;
                break;
            }
            // Children are met in the order they were recorded, so child_ advances together with
            // the position in the bytes.
            if (binary_)
                binaryTokens_.seek(object_.children[child_].end);
            else
                text_.seek(object_.children[child_].end);
            ++child_;
            break;
        case XToken::Kind::Separator:
        case XToken::Kind::Guid:
            break;
        default:
            ended_ = true;
            break;
        }
    }
    return false;
}

size_t XValueCursor::remaining() const
{
    if (ended_)
        return 0;
    return binary_ ? binaryTokens_.mostValuesBefore(object_.bodyEnd) : text_.mostValuesBefore(object_.bodyEnd);
}

size_t XValueCursor::position() const
{
    return binary_ ? binaryTokens_.position() : text_.position();
}

bool XValueCursor::readUInt(uint32_t& out)
{
    XToken value;
    // The negated comparison also turns away NaN. The range is tested before the cast because
    // converting a double that does not fit is undefined. A value that fails is consumed all the
    // same.
    if (!nextValue(value) || value.kind != XToken::Kind::Integer || !(value.number >= 0.0) ||
        value.number > 4294967295.0)
        return false;
    out = static_cast<uint32_t>(value.number);
    return true;
}

bool XValueCursor::readFloat(float& out)
{
    XToken value;
    // Integers are accepted too, so a file may write 1 for 1.0.
    if (!nextValue(value) || value.kind == XToken::Kind::String)
        return false;
    // Out-of-range doubles saturate to infinity instead of overflowing the conversion.
    if (value.number > 3.4028234663852886e38)
        out = INFINITY;
    else if (value.number < -3.4028234663852886e38)
        out = -INFINITY;
    else
        out = static_cast<float>(value.number);
    return true;
}

bool XValueCursor::readString(std::string& out)
{
    XToken value;
    if (!nextValue(value) || value.kind != XToken::Kind::String)
        return false;
    out.assign(value.text);
    return true;
}

bool XValueCursor::skip(size_t count)
{
    XToken value;
    for (size_t i = 0; i < count; ++i)
        if (!nextValue(value))
            return false;
    return true;
}

}  // namespace d3dx8
