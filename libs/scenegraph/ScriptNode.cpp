/*
 * Gives a Script its three standard fields, then those its file declares, and deletes the nodes
 * handed to adoptFieldNode().
 */
#include "libs/scenegraph/ScriptNode.h"

#include <memory>

namespace CyberX3D {

ScriptNode::ScriptNode()
{
    // The number of fields added here must match kStandardFields, since declared fields are
    // counted and copied from index 3 on.
    mUrl = addField<MFString>("url", FieldAccess::ExposedField);
    mDirectOutput = addField<SFBool>("directOutput", FieldAccess::Field, false);
    mMustEvaluate = addField<SFBool>("mustEvaluate", FieldAccess::Field, false);
}

ScriptNode::~ScriptNode()
{
    for (Node* node : mOwnedNodes)
        delete node;
}

Field* ScriptNode::addInterfaceField(FieldType type, std::string name, FieldAccess access)
{
    // The standard names count as taken too, so declaring "url" again gives null.
    if (getField(name))
        return nullptr;
    Field* field = Field::Create(type, std::move(name), access);
    if (field)
        addField(field);
    return field;
}

void ScriptNode::adoptFieldNode(Node* node)
{
    mOwnedNodes.push_back(node);
}

Node* ScriptNode::createEmptyNode() const
{
    // An instance shares the interface; the nodes it names stay those of this script, which
    // keeps owning them.
    std::unique_ptr<ScriptNode> script(new ScriptNode());
    // Only type, name and access are passed on here, not the values.
    for (int i = kStandardFields; i < getNFields(); ++i) {
        const Field* field = getField(i);
        script->addInterfaceField(field->getType(), field->getName(), field->getAccess());
    }
    return script.release();
}

}  // namespace CyberX3D
