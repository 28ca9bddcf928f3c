// PROTO and EXTERNPROTO declarations, and the node that stands for an instance of an EXTERNPROTO
// whose definition is not available.
//
// A PROTO keeps its interface (with default values) and the tokens of its body; every instance is
// expanded by parsing the body again with the instance's field values in place of the IS
// references, and becomes the first node of the body. An EXTERNPROTO is resolved when one of its
// URLs names a standard node ("urn:web3d:vrml97:node:Transform"); its instances are then nodes of
// that type. Other URLs are not fetched: their instances become ExternProtoInstanceNode.
#pragma once

#include "libs/scenegraph/Field.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/NodeTypes.h"
#include "libs/scenegraph/Tokenizer.h"

#include <string>
#include <string_view>
#include <vector>

namespace CyberX3D {

// One entry of a PROTO or EXTERNPROTO interface.
struct ProtoField {
    std::string name;
    FieldType type = FieldType::Unknown;
    FieldAccess access = FieldAccess::Field;
    // The default value of a PROTO's field or exposedField, owned by the Proto; null for events
    // and for every EXTERNPROTO entry.
    Field* defaultValue = nullptr;
};

class Proto {
public:
    Proto(std::string name, bool external);
    ~Proto();
    Proto(const Proto&) = delete;
    Proto& operator=(const Proto&) = delete;

    const std::string& getName() const { return mName; }
    bool isExternProto() const { return mExternal; }

    int getNFields() const { return static_cast<int>(mFields.size()); }
    const ProtoField& getField(int index) const { return mFields[static_cast<std::size_t>(index)]; }
    const ProtoField* findField(std::string_view name) const;
    // Takes ownership of the default value.
    void addField(ProtoField field);
    // Keeps a node of a node-valued default alive as long as the declaration.
    void adoptDefaultNode(Node* node);

    // PROTO: the tokens between the braces of the body, and where the closing brace stands.
    std::vector<Token>& getBody() { return mBody; }
    const std::vector<Token>& getBody() const { return mBody; }
    int mBodyEndLine = 0;
    std::size_t mBodyEndOffset = 0;

    // EXTERNPROTO: the URLs in the file's order, and the standard type that one of them names.
    std::vector<std::string>& getUrls() { return mUrls; }
    const std::vector<std::string>& getUrls() const { return mUrls; }
    bool isResolved() const { return mResolved; }
    NodeType getResolvedType() const { return mResolvedType; }
    void setResolvedType(NodeType type)
    {
        mResolvedType = type;
        mResolved = true;
    }

private:
    std::string mName;
    bool mExternal;
    std::vector<ProtoField> mFields;
    std::vector<Node*> mDefaultNodes;
    std::vector<Token> mBody;
    std::vector<std::string> mUrls;
    bool mResolved = false;
    NodeType mResolvedType = NodeType::ExternProtoInstance;
};

// An instance of an unresolved EXTERNPROTO: a node of the declared interface, with the values the
// file gives. The nodes of its node-valued fields are its children, so a walk still reaches them.
class ExternProtoInstanceNode final : public Node {
public:
    explicit ExternProtoInstanceNode(const Proto& proto);
    NodeType getType() const override { return NodeType::ExternProtoInstance; }
    // The name of the EXTERNPROTO.
    const char* getTypeName() const override { return mTypeName.c_str(); }

protected:
    Node* createEmptyNode() const override;

private:
    std::string mTypeName;
};

}  // namespace CyberX3D
