// The Script node: its url, its two flags and the interface that the file declares for it.
//
// The nodes that a Script's node-valued fields name are not its children: a USE there refers to
// the DEF node itself, and a node written in place belongs to the Script without being part of the
// graph's traversal. Nothing here runs the script.
#pragma once

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

#include <vector>

namespace CyberX3D {

class ScriptNode final : public Node {
public:
    ScriptNode();
    ~ScriptNode() override;
    NodeType getType() const override { return NodeType::Script; }
    SCENEGRAPH_MFIELD(MFString, Url, mUrl)
    SCENEGRAPH_FIELD(SFBool, DirectOutput, mDirectOutput)
    SCENEGRAPH_FIELD(SFBool, MustEvaluate, mMustEvaluate)

    bool holdsChildren(const Field&) const override { return false; }

    // Declares a field or event of the script's own interface; null when the name is taken.
    Field* addInterfaceField(FieldType type, std::string name, FieldAccess access);
    // The number of fields and events declared by the file (they follow the three standard ones).
    int getNInterfaceFields() const { return getNFields() - kStandardFields; }
    // Takes ownership of a node written in place in one of the script's fields.
    void adoptFieldNode(Node* node);

protected:
    Node* createEmptyNode() const override;

private:
    static constexpr int kStandardFields = 3;

    MFString* mUrl;
    SFBool* mDirectOutput;
    SFBool* mMustEvaluate;
    std::vector<Node*> mOwnedNodes;
};

}  // namespace CyberX3D
