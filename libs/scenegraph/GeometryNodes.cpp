/*
 * Builds the geometry nodes and the property nodes they refer to by registering fields with their
 * starting values. Shape parameters and index lists are plain fields, while references to Color,
 * Coordinate, Normal and similar nodes are exposed. Where a plain field may still be replaced
 * during a run, the node declares a set_ event for it in one of the tables, which getEventDecls
 * returns as a span over constant data. IndexedFaceSet also resolves its four node fields to typed
 * property nodes by a runtime cast.
 */
#include "libs/scenegraph/GeometryNodes.h"

namespace CyberX3D {

namespace {

constexpr FieldAccess kExposed = FieldAccess::ExposedField;
constexpr FieldAccess kField = FieldAccess::Field;

// The height field is plain, so it has no implied events and needs this explicit input. The
// exposed fields are not listed, since an exposedField in VRML already carries its own set and
// changed events.
constexpr EventDecl kElevationGridEvents[] = {
    {"set_height", FieldType::MFFloat, FieldAccess::EventIn},
};

// Each entry is "set_" plus the name of a plain field of ExtrusionNode, with the same type. Keep
// both sides equal when a field is renamed or its type changes.
constexpr EventDecl kExtrusionEvents[] = {
    {"set_crossSection", FieldType::MFVec2f, FieldAccess::EventIn},
    {"set_orientation", FieldType::MFRotation, FieldAccess::EventIn},
    {"set_scale", FieldType::MFVec2f, FieldAccess::EventIn},
    {"set_spine", FieldType::MFVec3f, FieldAccess::EventIn},
};

// Covers the four index lists only. Flags such as ccw and solid have no input event and so stay as
// they were loaded as far as events are concerned.
constexpr EventDecl kIndexedFaceSetEvents[] = {
    {"set_colorIndex", FieldType::MFInt32, FieldAccess::EventIn},
    {"set_coordIndex", FieldType::MFInt32, FieldAccess::EventIn},
    {"set_normalIndex", FieldType::MFInt32, FieldAccess::EventIn},
    {"set_texCoordIndex", FieldType::MFInt32, FieldAccess::EventIn},
};

constexpr EventDecl kIndexedLineSetEvents[] = {
    {"set_colorIndex", FieldType::MFInt32, FieldAccess::EventIn},
    {"set_coordIndex", FieldType::MFInt32, FieldAccess::EventIn},
};

}  // namespace

// Default for geometries that provide no triangles. The parameters are unnamed because nothing is
// written to them, so after false the caller's lists still hold whatever they held before.
bool Geometry3DNode::GetTriangles(std::vector<Vec3f>&, std::vector<Vec2f>&, std::vector<Vec3f>&,
                                  std::vector<TriangleCorners>&, unsigned char&) const
{
    return false;
}

BoxNode::BoxNode()
{
    // In VRML a box is centred on the origin, so size 2 spans -1 to 1 on each axis. The default
    // cone, cylinder and sphere fit the same cube.
    mSize = addField<SFVec3f>("size", kField, Vec3f{2, 2, 2});
}

ConeNode::ConeNode()
{
    mBottomRadius = addField<SFFloat>("bottomRadius", kField, 1.0f);
    // With bottom radius 1 and height 2, the default cone reaches from -1 to 1 on the y axis.
    mHeight = addField<SFFloat>("height", kField, 2.0f);
    mSide = addField<SFBool>("side", kField, true);
    mBottom = addField<SFBool>("bottom", kField, true);
}

CylinderNode::CylinderNode()
{
    mBottom = addField<SFBool>("bottom", kField, true);
    mHeight = addField<SFFloat>("height", kField, 2.0f);
    mRadius = addField<SFFloat>("radius", kField, 1.0f);
    mSide = addField<SFBool>("side", kField, true);
    mTop = addField<SFBool>("top", kField, true);
}

ElevationGridNode::ElevationGridNode()
{
    mColor = addField<SFNode>("color", kExposed);
    mNormal = addField<SFNode>("normal", kExposed);
    mTexCoord = addField<SFNode>("texCoord", kExposed);
    // Starts empty, which agrees with the 0 by 0 dimensions below. A grid needs xDimension *
    // zDimension heights, so 3 by 2 takes 6 values.
    mHeight = addField<MFFloat>("height", kField);
    mCcw = addField<SFBool>("ccw", kField, true);
    mColorPerVertex = addField<SFBool>("colorPerVertex", kField, true);
    mCreaseAngle = addField<SFFloat>("creaseAngle", kField, 0.0f);
    mNormalPerVertex = addField<SFBool>("normalPerVertex", kField, true);
    mSolid = addField<SFBool>("solid", kField, true);
    mXDimension = addField<SFInt32>("xDimension", kField, 0);
    // Distance between neighbouring grid points: 3 points at spacing 1 cover a width of 2.
    mXSpacing = addField<SFFloat>("xSpacing", kField, 1.0f);
    mZDimension = addField<SFInt32>("zDimension", kField, 0);
    mZSpacing = addField<SFFloat>("zSpacing", kField, 1.0f);
}

std::span<const EventDecl> ElevationGridNode::getEventDecls() const
{
    return kElevationGridEvents;
}

ExtrusionNode::ExtrusionNode()
{
    mBeginCap = addField<SFBool>("beginCap", kField, true);
    mCcw = addField<SFBool>("ccw", kField, true);
    mConvex = addField<SFBool>("convex", kField, true);
    mCreaseAngle = addField<SFFloat>("creaseAngle", kField, 0.0f);
    // Five points describe a square with four sides: the last point repeats the first to close the
    // outline. Without the repeat the outline would stay open between (-1, 1) and (1, 1).
    mCrossSection = addField<MFVec2f>("crossSection", kField,
                                      std::vector<Vec2f>{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}});
    mEndCap = addField<SFBool>("endCap", kField, true);
    // A single orientation and a single scale serve all spine points in VRML, so these lists need
    // not be as long as the spine. The defaults mean no turn and no scaling.
    mOrientation = addField<MFRotation>("orientation", kField, std::vector<Rotation4f>{{0, 0, 1, 0}});
    mScale = addField<MFVec2f>("scale", kField, std::vector<Vec2f>{{1, 1}});
    mSolid = addField<SFBool>("solid", kField, true);
    // Two points make one segment of length 1 along y. Swept along it, the default 2 by 2
    // cross-section gives a solid 2 wide, 1 high and 2 deep.
    mSpine = addField<MFVec3f>("spine", kField, std::vector<Vec3f>{{0, 0, 0}, {0, 1, 0}});
}

std::span<const EventDecl> ExtrusionNode::getEventDecls() const
{
    return kExtrusionEvents;
}

IndexedFaceSetNode::IndexedFaceSetNode()
{
    mColor = addField<SFNode>("color", kExposed);
    mCoord = addField<SFNode>("coord", kExposed);
    mNormal = addField<SFNode>("normal", kExposed);
    mTexCoord = addField<SFNode>("texCoord", kExposed);
    mCcw = addField<SFBool>("ccw", kField, true);
    mColorIndex = addField<MFInt32>("colorIndex", kField);
    mColorPerVertex = addField<SFBool>("colorPerVertex", kField, true);
    mConvex = addField<SFBool>("convex", kField, true);
    // In VRML, -1 ends a face, so 0, 1, 2, -1, 0, 2, 3, -1 describes two triangles. The list
    // starts empty, which means no faces.
    mCoordIndex = addField<MFInt32>("coordIndex", kField);
    // An angle of 0 asks for sharp edges between faces when normals have to be generated.
    mCreaseAngle = addField<SFFloat>("creaseAngle", kField, 0.0f);
    mNormalIndex = addField<MFInt32>("normalIndex", kField);
    mNormalPerVertex = addField<SFBool>("normalPerVertex", kField, true);
    mSolid = addField<SFBool>("solid", kField, true);
    mTexCoordIndex = addField<MFInt32>("texCoordIndex", kField);
}

std::span<const EventDecl> IndexedFaceSetNode::getEventDecls() const
{
    return kIndexedFaceSetEvents;
}

ColorNode* IndexedFaceSetNode::getColorNode() const
{
    // Null when the field is empty or holds another node type. The three getters below work the
    // same way, and none of them keeps the result, so a changed field is seen at the next call.
    return dynamic_cast<ColorNode*>(mColor->getValue());
}

CoordinateNode* IndexedFaceSetNode::getCoordinateNode() const
{
    return dynamic_cast<CoordinateNode*>(mCoord->getValue());
}

NormalNode* IndexedFaceSetNode::getNormalNode() const
{
    return dynamic_cast<NormalNode*>(mNormal->getValue());
}

TextureCoordinateNode* IndexedFaceSetNode::getTextureCoordinateNode() const
{
    return dynamic_cast<TextureCoordinateNode*>(mTexCoord->getValue());
}

IndexedLineSetNode::IndexedLineSetNode()
{
    mColor = addField<SFNode>("color", kExposed);
    mCoord = addField<SFNode>("coord", kExposed);
    mColorIndex = addField<MFInt32>("colorIndex", kField);
    mColorPerVertex = addField<SFBool>("colorPerVertex", kField, true);
    // Uses the same -1 separator as the face set, here to end a polyline.
    mCoordIndex = addField<MFInt32>("coordIndex", kField);
}

std::span<const EventDecl> IndexedLineSetNode::getEventDecls() const
{
    return kIndexedLineSetEvents;
}

PointSetNode::PointSetNode()
{
    mColor = addField<SFNode>("color", kExposed);
    // There is no index list: in VRML each coordinate is one point, and colours are matched to
    // points by position.
    mCoord = addField<SFNode>("coord", kExposed);
}

SphereNode::SphereNode()
{
    mRadius = addField<SFFloat>("radius", kField, 1.0f);
}

TextNode::TextNode()
{
    mString = addField<MFString>("string", kExposed);
    mFontStyle = addField<SFNode>("fontStyle", kExposed);
    mLength = addField<MFFloat>("length", kExposed);
    // In VRML 0 means no limit on the extent, so text is not squeezed by default.
    mMaxExtent = addField<SFFloat>("maxExtent", kExposed, 0.0f);
}

ColorNode::ColorNode()
{
    // This is the colour list itself; the "color" field of a geometry node holds a reference to a
    // node like this one.
    mColor = addField<MFColor>("color", kExposed);
}

CoordinateNode::CoordinateNode()
{
    mPoint = addField<MFVec3f>("point", kExposed);
}

NormalNode::NormalNode()
{
    mVector = addField<MFVec3f>("vector", kExposed);
}

TextureCoordinateNode::TextureCoordinateNode()
{
    mPoint = addField<MFVec2f>("point", kExposed);
}

}  // namespace CyberX3D
