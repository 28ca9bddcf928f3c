// The parsed content of a .x file: a tree of data objects over the bytes they were read from.
//
// The tree holds each object's type, name and children; its primitive values stay in the bytes
// and are read where they are needed, in the order in which the file lists them, structure
// members and array elements flattened, with a cursor over the object.
#pragma once

#include "d3dx8/XFileTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace d3dx8 {

struct XObject {
    struct Child {
        std::unique_ptr<XObject> object;  // an object nested in place, or
        std::string reference;            // the name of an object defined elsewhere
        size_t end = 0;                   // where the child's text ends in the document's bytes
    };

    std::string type;  // template name
    std::string name;  // may be empty
    std::vector<Child> children;
    size_t bodyBegin = 0;  // the body's stretch of the document's bytes: from its opening brace
    size_t bodyEnd = 0;    // to its closing one
};

struct XDocument {
    XDocument() = default;
    XDocument(const XDocument&) = delete;
    XDocument& operator=(const XDocument&) = delete;

    std::vector<std::unique_ptr<XObject>> objects;  // top-level data objects in file order

    // The bytes the objects were read from: the body of the file (the caller's bytes, which must
    // outlive the document) or, for a compressed file, its expanded form held here.
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    bool binary = false;
    bool doubles = false;  // binary floats are 64 bits wide
    std::vector<uint8_t> expanded;

    // The first object of that name anywhere in the tree, or null.
    const XObject* findNamed(const std::string& name) const;
};

// Walks the flattened values of one object, checking kinds and bounds.
class XValueCursor {
public:
    XValueCursor(const XDocument& document, const XObject& object);

    bool readUInt(uint32_t& out);
    bool readFloat(float& out);
    bool readString(std::string& out);
    // Passes over `count` values of any kind; false when fewer are left.
    bool skip(size_t count);
    // At most this many values are left (at least as many as there are).
    size_t remaining() const;
    // Where the cursor is in the document's bytes.
    size_t position() const;

private:
    // The next value of the object (an Integer, Float or String token), false at its end.
    bool nextValue(XToken& token);

    const XObject& object_;
    bool binary_;
    XTextTokenizer text_;
    XBinaryTokenizer binaryTokens_;
    size_t child_ = 0;  // the next child, passed over where it starts
    bool ended_ = false;
};

}  // namespace d3dx8
