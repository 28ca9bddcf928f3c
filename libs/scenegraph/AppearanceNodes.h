// Appearance nodes: Appearance, FontStyle, ImageTexture, Material, MovieTexture, PixelTexture and
// TextureTransform.
#pragma once

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

namespace CyberX3D {

// Declared ahead because AppearanceNode returns pointers to both before their definitions follow;
// the casts need the complete types and so sit in the .cpp.
class MaterialNode;
class TextureTransformNode;

// Refers to its material, texture and texture transform through node-valued fields. The typed
// getters check the node's type on each call, so callers must test the result for null.
class AppearanceNode final : public Node {
public:
    AppearanceNode();
    NodeType getType() const override { return NodeType::Appearance; }
    SCENEGRAPH_FIELD(SFNode, Material, mMaterial)
    SCENEGRAPH_FIELD(SFNode, Texture, mTexture)
    SCENEGRAPH_FIELD(SFNode, TextureTransform, mTextureTransform)

    // The nodes of the three fields, when they hold a node of the right type.
    MaterialNode* getMaterialNode() const;
    // Does no cast, unlike its two neighbours: it hands back whatever node the texture field
    // holds. The caller has to tell image, movie and pixel textures apart, for example by
    // getType().
    Node* getTextureNode() const { return mTexture->getValue(); }
    TextureTransformNode* getTextureTransformNode() const;

private:
    // These pointers have no initialisers; the constructor must assign each one from addField, or
    // it stays indeterminate.
    SFNode* mMaterial;
    SFNode* mTexture;
    SFNode* mTextureTransform;
};

// All its fields are registered with plain field access, whereas those of MaterialNode are exposed
// fields.
class FontStyleNode final : public Node {
public:
    FontStyleNode();
    NodeType getType() const override { return NodeType::FontStyle; }
    // Multi-valued MF members use SCENEGRAPH_MFIELD, single-valued SF members SCENEGRAPH_FIELD. A
    // new field needs such a line, a member and an addField call in the constructor.
    SCENEGRAPH_MFIELD(MFString, Family, mFamily)
    SCENEGRAPH_FIELD(SFBool, Horizontal, mHorizontal)
    SCENEGRAPH_MFIELD(MFString, Justify, mJustify)
    SCENEGRAPH_FIELD(SFString, Language, mLanguage)
    SCENEGRAPH_FIELD(SFBool, LeftToRight, mLeftToRight)
    SCENEGRAPH_FIELD(SFFloat, Size, mSize)
    SCENEGRAPH_FIELD(SFFloat, Spacing, mSpacing)
    SCENEGRAPH_FIELD(SFString, Style, mStyle)
    SCENEGRAPH_FIELD(SFBool, TopToBottom, mTopToBottom)

private:
    MFString* mFamily;
    SFBool* mHorizontal;
    MFString* mJustify;
    SFString* mLanguage;
    SFBool* mLeftToRight;
    SFFloat* mSize;
    SFFloat* mSpacing;
    SFString* mStyle;
    SFBool* mTopToBottom;
};

class MaterialNode final : public Node {
public:
    MaterialNode();
    NodeType getType() const override { return NodeType::Material; }
    SCENEGRAPH_FIELD(SFFloat, AmbientIntensity, mAmbientIntensity)
    SCENEGRAPH_FIELD(SFColor, DiffuseColor, mDiffuseColor)
    SCENEGRAPH_FIELD(SFColor, EmissiveColor, mEmissiveColor)
    SCENEGRAPH_FIELD(SFFloat, Shininess, mShininess)
    SCENEGRAPH_FIELD(SFColor, SpecularColor, mSpecularColor)
    SCENEGRAPH_FIELD(SFFloat, Transparency, mTransparency)

private:
    SFFloat* mAmbientIntensity;
    SFColor* mDiffuseColor;
    SFColor* mEmissiveColor;
    SFFloat* mShininess;
    SFColor* mSpecularColor;
    SFFloat* mTransparency;
};

// The texture nodes share "repeatS" and "repeatT".
class TextureNode : public Node {
public:
    SCENEGRAPH_FIELD(SFBool, RepeatS, mRepeatS)
    SCENEGRAPH_FIELD(SFBool, RepeatT, mRepeatT)

protected:
    // Does not register the repeat fields; a derived constructor has to call addRepeatFields()
    // itself.
    TextureNode() = default;
    void addRepeatFields();

    // Null until addRepeatFields() has run, as the base constructor leaves them unset.
    SFBool* mRepeatS = nullptr;
    SFBool* mRepeatT = nullptr;
};

class ImageTextureNode final : public TextureNode {
public:
    ImageTextureNode();
    NodeType getType() const override { return NodeType::ImageTexture; }
    SCENEGRAPH_MFIELD(MFString, Url, mUrl)

private:
    MFString* mUrl;
};

class MovieTextureNode final : public TextureNode {
public:
    MovieTextureNode();
    NodeType getType() const override { return NodeType::MovieTexture; }
    // The span refers to a constant table with static storage, so it stays valid even after the
    // node is gone.
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFBool, Loop, mLoop)
    SCENEGRAPH_FIELD(SFFloat, Speed, mSpeed)
    SCENEGRAPH_FIELD(SFTime, StartTime, mStartTime)
    SCENEGRAPH_FIELD(SFTime, StopTime, mStopTime)
    SCENEGRAPH_MFIELD(MFString, Url, mUrl)

private:
    SFBool* mLoop;
    SFFloat* mSpeed;
    SFTime* mStartTime;
    SFTime* mStopTime;
    MFString* mUrl;
};

// Carries its picture in an SFImage field, where the image and movie textures have a url list
// instead.
class PixelTextureNode final : public TextureNode {
public:
    PixelTextureNode();
    NodeType getType() const override { return NodeType::PixelTexture; }
    SCENEGRAPH_FIELD(SFImage, Image, mImage)

private:
    SFImage* mImage;
};

// Found by type through AppearanceNode::getTextureTransformNode() when it sits in the
// textureTransform field.
class TextureTransformNode final : public Node {
public:
    TextureTransformNode();
    NodeType getType() const override { return NodeType::TextureTransform; }
    SCENEGRAPH_FIELD(SFVec2f, Center, mCenter)
    SCENEGRAPH_FIELD(SFFloat, Rotation, mRotation)
    SCENEGRAPH_FIELD(SFVec2f, Scale, mScale)
    SCENEGRAPH_FIELD(SFVec2f, Translation, mTranslation)

private:
    SFVec2f* mCenter;
    SFFloat* mRotation;
    SFVec2f* mScale;
    SFVec2f* mTranslation;
};

}  // namespace CyberX3D
