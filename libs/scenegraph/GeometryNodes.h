// Geometry nodes (Box, Cone, Cylinder, ElevationGrid, Extrusion, IndexedFaceSet, IndexedLineSet,
// PointSet, Sphere, Text) and the geometric property nodes (Color, Coordinate, Normal,
// TextureCoordinate).
#pragma once

#include "libs/scenegraph/IndexedFaceSetTriangles.h"
#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/SFields.h"

#include <vector>

namespace CyberX3D {

// Color, Coordinate, Normal and TextureCoordinate nodes are defined further down, after the
// IndexedFaceSetNode getters that return pointers to them.
class ColorNode;
class CoordinateNode;
class FontStyleNode;
class NormalNode;
class TextureCoordinateNode;

// Common base of everything that ShapeNode::getGeometry3DNode accepts. Callers can ask any
// geometry for triangles through this type and use the boolean answer to tell whether the output
// was filled. The property nodes at the end derive from Node instead, so they are never taken for
// a geometry.
class Geometry3DNode : public Node {
public:
    // The geometry as triangles over compacted position, texture-coordinate and normal lists, and
    // its "solid" value. Only IndexedFaceSet gives triangles; every other geometry answers false
    // and writes nothing.
    virtual bool GetTriangles(std::vector<Vec3f>& positions, std::vector<Vec2f>& texCoords,
                              std::vector<Vec3f>& normals, std::vector<TriangleCorners>& triangles,
                              unsigned char& solid) const;

protected:
    // Protected, because a geometry exists only as one of the concrete node types.
    Geometry3DNode() = default;
};

class BoxNode final : public Geometry3DNode {
public:
    BoxNode();
    NodeType getType() const override { return NodeType::Box; }
    SCENEGRAPH_FIELD(SFVec3f, Size, mSize)

private:
    // Full edge lengths along x, y and z, not half sizes.
    SFVec3f* mSize;
};

class ConeNode final : public Geometry3DNode {
public:
    ConeNode();
    NodeType getType() const override { return NodeType::Cone; }
    SCENEGRAPH_FIELD(SFFloat, BottomRadius, mBottomRadius)
    SCENEGRAPH_FIELD(SFFloat, Height, mHeight)
    SCENEGRAPH_FIELD(SFBool, Side, mSide)
    SCENEGRAPH_FIELD(SFBool, Bottom, mBottom)

private:
    SFFloat* mBottomRadius;
    SFFloat* mHeight;
    // The side and bottom flags choose which parts of the surface exist; with both false nothing
    // of the cone is left to show.
    SFBool* mSide;
    SFBool* mBottom;
};

class CylinderNode final : public Geometry3DNode {
public:
    CylinderNode();
    NodeType getType() const override { return NodeType::Cylinder; }
    SCENEGRAPH_FIELD(SFBool, Bottom, mBottom)
    SCENEGRAPH_FIELD(SFFloat, Height, mHeight)
    SCENEGRAPH_FIELD(SFFloat, Radius, mRadius)
    SCENEGRAPH_FIELD(SFBool, Side, mSide)
    SCENEGRAPH_FIELD(SFBool, Top, mTop)

private:
    SFBool* mBottom;
    SFFloat* mHeight;
    SFFloat* mRadius;
    SFBool* mSide;
    SFBool* mTop;
};

// A height field over a regular grid in the xz plane. The heights form one flat list, so the
// dimensions are needed to find a point: in VRML, column x of row z is at x + z * xDimension. With
// xDimension 3, column 1 of row 1 is entry 4.
class ElevationGridNode final : public Geometry3DNode {
public:
    ElevationGridNode();
    NodeType getType() const override { return NodeType::ElevationGrid; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFNode, Color, mColor)
    SCENEGRAPH_FIELD(SFNode, Normal, mNormal)
    SCENEGRAPH_FIELD(SFNode, TexCoord, mTexCoord)
    SCENEGRAPH_MFIELD(MFFloat, Height, mHeight)
    SCENEGRAPH_FIELD(SFBool, Ccw, mCcw)
    SCENEGRAPH_FIELD(SFBool, ColorPerVertex, mColorPerVertex)
    SCENEGRAPH_FIELD(SFFloat, CreaseAngle, mCreaseAngle)
    SCENEGRAPH_FIELD(SFBool, NormalPerVertex, mNormalPerVertex)
    SCENEGRAPH_FIELD(SFBool, Solid, mSolid)
    SCENEGRAPH_FIELD(SFInt32, XDimension, mXDimension)
    SCENEGRAPH_FIELD(SFFloat, XSpacing, mXSpacing)
    SCENEGRAPH_FIELD(SFInt32, ZDimension, mZDimension)
    SCENEGRAPH_FIELD(SFFloat, ZSpacing, mZSpacing)

private:
    // The three node fields are optional references to property nodes. Unlike IndexedFaceSetNode,
    // this class has no typed getters, so a reader must check the node's type itself.
    SFNode* mColor;
    SFNode* mNormal;
    SFNode* mTexCoord;
    // Its length should equal xDimension * zDimension. Nothing in this class enforces that, so
    // code that walks the grid has to check the length before indexing.
    MFFloat* mHeight;
    SFBool* mCcw;
    SFBool* mColorPerVertex;
    SFFloat* mCreaseAngle;
    SFBool* mNormalPerVertex;
    SFBool* mSolid;
    // Counts of grid points, not of cells: 3 by 2 points form 2 by 1 cells. The value is a signed
    // integer and is not range-checked here.
    SFInt32* mXDimension;
    SFFloat* mXSpacing;
    SFInt32* mZDimension;
    SFFloat* mZSpacing;
};

// Sweeps a 2D outline along a 3D spine. Outline, spine, scale and orientation can each be replaced
// by a set_ event, while the flags and the crease angle cannot.
class ExtrusionNode final : public Geometry3DNode {
public:
    ExtrusionNode();
    NodeType getType() const override { return NodeType::Extrusion; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFBool, BeginCap, mBeginCap)
    SCENEGRAPH_FIELD(SFBool, Ccw, mCcw)
    SCENEGRAPH_FIELD(SFBool, Convex, mConvex)
    SCENEGRAPH_FIELD(SFFloat, CreaseAngle, mCreaseAngle)
    SCENEGRAPH_MFIELD(MFVec2f, CrossSection, mCrossSection)
    SCENEGRAPH_FIELD(SFBool, EndCap, mEndCap)
    SCENEGRAPH_MFIELD(MFRotation, Orientation, mOrientation)
    SCENEGRAPH_MFIELD(MFVec2f, Scale, mScale)
    SCENEGRAPH_FIELD(SFBool, Solid, mSolid)
    SCENEGRAPH_MFIELD(MFVec3f, Spine, mSpine)

private:
    SFBool* mBeginCap;
    SFBool* mCcw;
    SFBool* mConvex;
    SFFloat* mCreaseAngle;
    // Outline points as 2D pairs, which VRML places in the xz plane. A closed outline repeats its
    // first point at the end.
    MFVec2f* mCrossSection;
    SFBool* mEndCap;
    MFRotation* mOrientation;
    // One pair per spine point, or a single pair for all of them; the two numbers scale the
    // outline in x and z.
    MFVec2f* mScale;
    SFBool* mSolid;
    MFVec3f* mSpine;
};

// Faces given as index lists into separate property nodes. It is the one geometry here that
// overrides GetTriangles. The coordinate node supplies positions, and the index lists pick from it
// and from the colour, normal and texture-coordinate nodes, so nodes and indices have to be
// changed together.
class IndexedFaceSetNode final : public Geometry3DNode {
public:
    IndexedFaceSetNode();
    NodeType getType() const override { return NodeType::IndexedFaceSet; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFNode, Color, mColor)
    SCENEGRAPH_FIELD(SFNode, Coord, mCoord)
    SCENEGRAPH_FIELD(SFNode, Normal, mNormal)
    SCENEGRAPH_FIELD(SFNode, TexCoord, mTexCoord)
    SCENEGRAPH_FIELD(SFBool, Ccw, mCcw)
    SCENEGRAPH_MFIELD(MFInt32, ColorIndex, mColorIndex)
    SCENEGRAPH_FIELD(SFBool, ColorPerVertex, mColorPerVertex)
    SCENEGRAPH_FIELD(SFBool, Convex, mConvex)
    SCENEGRAPH_MFIELD(MFInt32, CoordIndex, mCoordIndex)
    SCENEGRAPH_FIELD(SFFloat, CreaseAngle, mCreaseAngle)
    SCENEGRAPH_MFIELD(MFInt32, NormalIndex, mNormalIndex)
    SCENEGRAPH_FIELD(SFBool, NormalPerVertex, mNormalPerVertex)
    SCENEGRAPH_FIELD(SFBool, Solid, mSolid)
    SCENEGRAPH_MFIELD(MFInt32, TexCoordIndex, mTexCoordIndex)

    // The property nodes in the "color", "coord", "normal" and "texCoord" fields, when they hold
    // a node of the right type.
    ColorNode* getColorNode() const;
    // Null means there are no positions to index, so a caller must test this before using
    // coordIndex.
    CoordinateNode* getCoordinateNode() const;
    NormalNode* getNormalNode() const;
    // The returned nodes stay where they are in the field; callers must not delete them.
    TextureCoordinateNode* getTextureCoordinateNode() const;

    // Triangles of the faces: see IndexedFaceSetTriangles.h.
    bool GetTriangles(std::vector<Vec3f>& positions, std::vector<Vec2f>& texCoords, std::vector<Vec3f>& normals,
                      std::vector<TriangleCorners>& triangles, unsigned char& solid) const override;

private:
    // Generic slots that accept any node type. Reading them through the typed getters filters out
    // a node of the wrong kind.
    SFNode* mColor;
    SFNode* mCoord;
    SFNode* mNormal;
    SFNode* mTexCoord;
    // True means the vertices of a face run counter-clockwise when seen from its front, which
    // decides the side its normal points to.
    SFBool* mCcw;
    // In VRML this list may stay empty: with per-vertex colours coordIndex is then used in its
    // place.
    MFInt32* mColorIndex;
    SFBool* mColorPerVertex;
    SFBool* mConvex;
    // Indices start at 0 and -1 closes a face. Values come from the scene and are not
    // range-checked by this class.
    MFInt32* mCoordIndex;
    SFFloat* mCreaseAngle;
    MFInt32* mNormalIndex;
    SFBool* mNormalPerVertex;
    // True tells a renderer that back faces need not be drawn. GetTriangles reports this value
    // through its last argument.
    SFBool* mSolid;
    MFInt32* mTexCoordIndex;
};

// Polylines given by index. It has no normals or texture coordinates, and it inherits the
// GetTriangles that answers false.
class IndexedLineSetNode final : public Geometry3DNode {
public:
    IndexedLineSetNode();
    NodeType getType() const override { return NodeType::IndexedLineSet; }
    std::span<const EventDecl> getEventDecls() const override;
    SCENEGRAPH_FIELD(SFNode, Color, mColor)
    SCENEGRAPH_FIELD(SFNode, Coord, mCoord)
    SCENEGRAPH_MFIELD(MFInt32, ColorIndex, mColorIndex)
    SCENEGRAPH_FIELD(SFBool, ColorPerVertex, mColorPerVertex)
    SCENEGRAPH_MFIELD(MFInt32, CoordIndex, mCoordIndex)

private:
    SFNode* mColor;
    SFNode* mCoord;
    MFInt32* mColorIndex;
    // When false, VRML assigns one colour to each polyline instead of one to each vertex.
    SFBool* mColorPerVertex;
    MFInt32* mCoordIndex;
};

// Bare points, with no index lists and no events of its own, so it does not override
// getEventDecls.
class PointSetNode final : public Geometry3DNode {
public:
    PointSetNode();
    NodeType getType() const override { return NodeType::PointSet; }
    SCENEGRAPH_FIELD(SFNode, Color, mColor)
    SCENEGRAPH_FIELD(SFNode, Coord, mCoord)

private:
    SFNode* mColor;
    SFNode* mCoord;
};

class SphereNode final : public Geometry3DNode {
public:
    SphereNode();
    NodeType getType() const override { return NodeType::Sphere; }
    SCENEGRAPH_FIELD(SFFloat, Radius, mRadius)

private:
    SFFloat* mRadius;
};

// Text is a geometry too, but it yields no triangles through GetTriangles.
class TextNode final : public Geometry3DNode {
public:
    TextNode();
    NodeType getType() const override { return NodeType::Text; }
    SCENEGRAPH_MFIELD(MFString, String, mString)
    SCENEGRAPH_FIELD(SFNode, FontStyle, mFontStyle)
    SCENEGRAPH_MFIELD(MFFloat, Length, mLength)
    SCENEGRAPH_FIELD(SFFloat, MaxExtent, mMaxExtent)

private:
    // One entry for each line of text.
    MFString* mString;
    SFNode* mFontStyle;
    // In VRML this gives a wanted length per line; a missing or zero entry leaves that line at its
    // natural length.
    MFFloat* mLength;
    SFFloat* mMaxExtent;
};

// Holds a colour list that geometry nodes refer to. It is a separate node, so one list can serve
// several geometries, and a change to it reaches each of them.
class ColorNode final : public Node {
public:
    ColorNode();
    NodeType getType() const override { return NodeType::Color; }
    SCENEGRAPH_MFIELD(MFColor, Color, mColor)

private:
    MFColor* mColor;
};

class CoordinateNode final : public Node {
public:
    CoordinateNode();
    NodeType getType() const override { return NodeType::Coordinate; }
    SCENEGRAPH_MFIELD(MFVec3f, Point, mPoint)

private:
    // Three floats per point, unlike the field of the same name in TextureCoordinateNode, which
    // holds pairs.
    MFVec3f* mPoint;
};

class NormalNode final : public Node {
public:
    NormalNode();
    NodeType getType() const override { return NodeType::Normal; }
    SCENEGRAPH_MFIELD(MFVec3f, Vector, mVector)

private:
    // Nothing here normalises the vectors, so they are kept at the length they were given.
    MFVec3f* mVector;
};

class TextureCoordinateNode final : public Node {
public:
    TextureCoordinateNode();
    NodeType getType() const override { return NodeType::TextureCoordinate; }
    SCENEGRAPH_MFIELD(MFVec2f, Point, mPoint)

private:
    // Pairs of texture coordinates, chosen through texCoordIndex in an IndexedFaceSet.
    MFVec2f* mPoint;
};

}  // namespace CyberX3D
