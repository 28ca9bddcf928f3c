// The parsed content of a .x file: a tree of data objects with their primitive values.
//
// Values keep the order in which the file lists them; structure members and array elements are
// flattened, so that the reader of a template walks them with a cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace d3dx8 {

struct XValue {
    enum class Kind : uint8_t { Integer, Float, String };
    Kind kind = Kind::Integer;
    double number = 0.0;
    uint32_t stringIndex = 0;  // into XObject::strings for Kind::String
};

struct XObject {
    struct Child {
        std::unique_ptr<XObject> object;  // an object nested in place, or
        std::string reference;            // the name of an object defined elsewhere
    };

    std::string type;  // template name
    std::string name;  // may be empty
    std::vector<XValue> values;
    std::vector<std::string> strings;
    std::vector<Child> children;
};

struct XDocument {
    std::vector<std::unique_ptr<XObject>> objects;  // top-level data objects in file order

    // The first object of that name anywhere in the tree, or null.
    const XObject* findNamed(const std::string& name) const;
};

// Walks the flattened values of one object, checking kinds and bounds.
class XValueCursor {
public:
    explicit XValueCursor(const XObject& object) : object_(object) {}

    bool readUInt(uint32_t& out);
    bool readFloat(float& out);
    bool readString(std::string& out);
    size_t remaining() const { return object_.values.size() - position_; }

private:
    const XObject& object_;
    size_t position_ = 0;
};

}  // namespace d3dx8
