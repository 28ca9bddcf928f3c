/*
 * Builds the appearance nodes by registering their fields with names, access kinds and default
 * values. Each constructor keeps the pointers that addField returns, and the accessors declared in
 * the header work on those pointers. The field names are the VRML97 ones, so changing a string
 * changes the name under which the field is registered.
 */
#include "libs/scenegraph/AppearanceNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;
constexpr FieldAccess kField = FieldAccess::Field;

// Events have no field object or member; this table alone declares them, and getEventDecls() hands
// it out.
constexpr EventDecl kMovieTextureEvents[] = {
    {"duration_changed", FieldType::SFTime, FieldAccess::EventOut},
    {"isActive", FieldType::SFBool, FieldAccess::EventOut},
};

}  // namespace

AppearanceNode::AppearanceNode()
{
    mMaterial = addField<SFNode>("material", kExposed);
    mTexture = addField<SFNode>("texture", kExposed);
    mTextureTransform = addField<SFNode>("textureTransform", kExposed);
}

MaterialNode* AppearanceNode::getMaterialNode() const
{
    // The cast answers null both for an empty field and for a node of another type.
    return dynamic_cast<MaterialNode*>(mMaterial->getValue());
}

TextureTransformNode* AppearanceNode::getTextureTransformNode() const
{
    return dynamic_cast<TextureTransformNode*>(mTextureTransform->getValue());
}

FontStyleNode::FontStyleNode()
{
    mFamily = addField<MFString>("family", kField, std::vector<std::string>{"SERIF"});
    mHorizontal = addField<SFBool>("horizontal", kField, true);
    mJustify = addField<MFString>("justify", kField, std::vector<std::string>{"BEGIN"});
    // The one field of this node that is given no default here.
    mLanguage = addField<SFString>("language", kField);
    mLeftToRight = addField<SFBool>("leftToRight", kField, true);
    mSize = addField<SFFloat>("size", kField, 1.0f);
    mSpacing = addField<SFFloat>("spacing", kField, 1.0f);
    mStyle = addField<SFString>("style", kField, std::string("PLAIN"));
    mTopToBottom = addField<SFBool>("topToBottom", kField, true);
}

MaterialNode::MaterialNode()
{
    mAmbientIntensity = addField<SFFloat>("ambientIntensity", kExposed, 0.2f);
    // The defaults give a light grey, opaque material without glow or highlight colour.
    mDiffuseColor = addField<SFColor>("diffuseColor", kExposed, Color3f{0.8f, 0.8f, 0.8f});
    mEmissiveColor = addField<SFColor>("emissiveColor", kExposed, Color3f{0, 0, 0});
    mShininess = addField<SFFloat>("shininess", kExposed, 0.2f);
    mSpecularColor = addField<SFColor>("specularColor", kExposed, Color3f{0, 0, 0});
    mTransparency = addField<SFFloat>("transparency", kExposed, 0.0f);
}

// Called by the derived constructors after they add their own fields, so url or image is
// registered before repeatS and repeatT.
void TextureNode::addRepeatFields()
{
    mRepeatS = addField<SFBool>("repeatS", kField, true);
    mRepeatT = addField<SFBool>("repeatT", kField, true);
}

ImageTextureNode::ImageTextureNode()
{
    mUrl = addField<MFString>("url", kExposed);
    addRepeatFields();
}

MovieTextureNode::MovieTextureNode()
{
    mLoop = addField<SFBool>("loop", kExposed, false);
    mSpeed = addField<SFFloat>("speed", kExposed, 1.0f);
    mStartTime = addField<SFTime>("startTime", kExposed, 0.0);
    mStopTime = addField<SFTime>("stopTime", kExposed, 0.0);
    mUrl = addField<MFString>("url", kExposed);
    addRepeatFields();
}

std::span<const EventDecl> MovieTextureNode::getEventDecls() const
{
    return kMovieTextureEvents;
}

PixelTextureNode::PixelTextureNode()
{
    mImage = addField<SFImage>("image", kExposed);
    addRepeatFields();
}

// The defaults change nothing: coordinate (0.25, 0.5), scaled by 1, turned by 0 and moved by 0,
// stays (0.25, 0.5).
TextureTransformNode::TextureTransformNode()
{
    mCenter = addField<SFVec2f>("center", kExposed, Vec2f{0, 0});
    mRotation = addField<SFFloat>("rotation", kExposed, 0.0f);
    mScale = addField<SFVec2f>("scale", kExposed, Vec2f{1, 1});
    mTranslation = addField<SFVec2f>("translation", kExposed, Vec2f{0, 0});
}

}  // namespace CyberX3D
