// A ROUTE statement: an eventOut of one node wired to an eventIn of another. Routes are kept as
// the file states them; nothing here sends events.
#pragma once

#include "libs/scenegraph/Field.h"

#include <string>

namespace CyberX3D {

class Node;

struct Route {
    Node* fromNode = nullptr;
    std::string fromField;  // as written: "fraction_changed", "translation", ...
    Node* toNode = nullptr;
    std::string toField;  // as written: "set_fraction", "translation", ...
    FieldType type = FieldType::Unknown;
};

}  // namespace CyberX3D
