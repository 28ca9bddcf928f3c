/*
 * Keeps the interface of a declaration and owns the raw pointers in it; an ExternProtoInstanceNode
 * then builds its own fields from the entries of the Proto it is given.
 */
#include "libs/scenegraph/Proto.h"

#include <memory>

namespace CyberX3D {

Proto::Proto(std::string name, bool external) : mName(std::move(name)), mExternal(external)
{
}

Proto::~Proto()
{
    for (ProtoField& field : mFields)
        delete field.defaultValue;
    for (Node* node : mDefaultNodes)
        delete node;
}

const ProtoField* Proto::findField(std::string_view name) const
{
    for (const ProtoField& field : mFields)
        if (field.name == name)
            return &field;
    return nullptr;
}

void Proto::addField(ProtoField field)
{
    // Ownership passes with the call, so when push_back runs out of memory the default value must
    // be deleted here or it would leak.
    try {
        mFields.push_back(std::move(field));
    } catch (...) {
        delete field.defaultValue;
        throw;
    }
}

void Proto::adoptDefaultNode(Node* node)
{
    try {
        mDefaultNodes.push_back(node);
    } catch (...) {
        delete node;
        throw;
    }
}

ExternProtoInstanceNode::ExternProtoInstanceNode(const Proto& proto) : mTypeName(proto.getName())
{
    // createEmptyNode() dereferences getProto(), so the declaration is recorded here and must
    // outlive any copying of the node.
    setProto(&proto);
    for (int i = 0; i < proto.getNFields(); ++i) {
        const ProtoField& declared = proto.getField(i);
        addField(Field::Create(declared.type, declared.name, declared.access));
    }
}

Node* ExternProtoInstanceNode::createEmptyNode() const
{
    return new ExternProtoInstanceNode(*getProto());
}

}  // namespace CyberX3D
