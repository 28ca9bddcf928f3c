// PROTO expansion (IS, defaults, nesting, scopes) and EXTERNPROTO resolution.
#include "SceneGraphTestUtil.h"

#include "libs/scenegraph/AppearanceNodes.h"
#include "libs/scenegraph/CommonNodes.h"
#include "libs/scenegraph/GeometryNodes.h"
#include "libs/scenegraph/GroupingNodes.h"
#include "libs/scenegraph/Proto.h"

#include <gtest/gtest.h>

using namespace CyberX3D;
using sgtest::fieldText;

namespace {

// The diffuse colours of the scene's materials in document order.
std::vector<std::string> diffuseColors(const SceneGraph& scene)
{
    // Every Material in the walk adds an entry, so one reached through USE or through a PROTO
    // instance is listed again at each place it appears.
    std::vector<std::string> colors;
    for (Node* material : sgtest::nodesOfType(scene, NodeType::Material))
        colors.push_back(fieldText(material, "diffuseColor"));
    return colors;
}

std::string errorOf(const std::string& text)
{
    return sgtest::load(text)->getParserResult().getMessage();
}

}  // namespace

TEST(Proto, InstancesExpandWithTheirValuesThroughNestedPrototypes)
{
    // A table whose legs are a PROTO of their own, declared inside the table's body.
    auto scene = sgtest::load(R"(
        PROTO Table [ field SFColor color 1 1 0  field SFColor legColor 0 0 1 ] {
          PROTO Leg [ field SFColor color 1 1 0 ] {
            Transform { scale 0.1 1 0.1
              children Shape { appearance Appearance { material Material { diffuseColor IS color } } } }
          }
          Group { children [
            Transform { translation 1 0 1 children Leg { color IS legColor } }
            Transform { translation -1 0 1 children Leg { color IS legColor } }
            Shape { appearance Appearance { material Material { diffuseColor IS color } } }
          ] }
        }
        Transform { children Table { } }
        Transform { children Table { color 1 0 0 } }
        DEF Third Table { color 1 0 0 legColor 1 1 1 }
    )");
    // ASSERT rather than EXPECT, because the checks below look up nodes and index into lists that
    // a failed parse may not have filled.
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // Each row is one Table: two legs, then the top. The first takes both defaults, the second
    // replaces only color, and the third replaces both. Leg's own default 1 1 0 never shows on a
    // leg, since each Leg gets its color from legColor; inside Leg's body, color means Leg's field
    // and not Table's.
    EXPECT_EQ(diffuseColors(*scene), (std::vector<std::string>{"0 0 1", "0 0 1", "1 1 0",  //
                                                               "0 0 1", "0 0 1", "1 0 0",  //
                                                               "1 1 1", "1 1 1", "1 0 0"}));
    // An instance is the first node of its body: a Group, named by its DEF, marked with its PROTO.
    Node* third = scene->findNode("Third");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getType(), NodeType::Group);
    ASSERT_NE(third->getProto(), nullptr);
    EXPECT_EQ(third->getProto()->getName(), "Table");
    // The legs sit below the instance's transforms.
    const auto legs = sgtest::nodesOfType(*scene, NodeType::Shape);
    // Three tables with two legs and a top each. The list therefore holds the tops as well, and
    // legs[0] is the first leg of the first table.
    ASSERT_EQ(legs.size(), 9u);
    float m[4][4];
    legs[0]->getLocalToWorldMatrix(m);
    // The 0.1 comes from the Transform inside Leg and the 1 from the Transform around it in
    // Table's body. Composed in the wrong order, the translation would be scaled too and m[3][0]
    // would be 0.1.
    EXPECT_FLOAT_EQ(m[0][0], 0.1f);
    EXPECT_FLOAT_EQ(m[3][0], 1.0f);
}

TEST(Proto, NodeValuedFieldsTakeTheInstanceNodesOrCopiesOfTheDefault)
{
    auto scene = sgtest::load(R"(
        DEF Yellow Material { diffuseColor 1 1 0 }
        PROTO Ball [ field SFNode app Appearance { material USE Yellow } ] {
          Group { children [
            Shape { appearance IS app geometry Sphere {} }
            Shape { appearance IS app geometry Box {} }
          ] }
        }
        Ball { }
        Ball { app DEF Blue Appearance { material Material { diffuseColor 0 0 1 } } }
        Shape { appearance USE Blue }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // Six materials against five shapes: the top-level Yellow is a node of the walk itself, ahead
    // of the two shapes in each Ball and the last Shape. The Appearance written as the default in
    // the declaration adds no entry of its own.
    EXPECT_EQ(diffuseColors(*scene),
              (std::vector<std::string>{"1 1 0", "1 1 0", "1 1 0", "0 0 1", "0 0 1", "0 0 1"}));
    const auto shapes = sgtest::nodesOfType(*scene, NodeType::Shape);
    ASSERT_EQ(shapes.size(), 5u);
    // The cast is unchecked. It holds because nodesOfType was asked for Shape nodes only. Indices
    // 0 and 1 are the first Ball, 2 and 3 the second, and 4 is the Shape outside.
    auto appearanceOf = [&](int i) { return static_cast<ShapeNode*>(shapes[i])->getAppearanceNode(); };
    // The default is instanced for each use; both lead back to the one default node.
    ASSERT_NE(appearanceOf(0), nullptr);
    // The two shapes must not hold the same node, even though both take the same default.
    EXPECT_NE(appearanceOf(0), appearanceOf(1));
    EXPECT_EQ(appearanceOf(0)->getReferenceNode(), appearanceOf(1)->getReferenceNode());
    // The instance's own node goes to the first IS; the second IS and the outside USE share it.
    Node* blue = appearanceOf(2);
    // Node 2 must be the real Appearance and not an instance of it, because the DEF name Blue has
    // to lead to a node that the later USE can refer to.
    EXPECT_FALSE(blue->isInstanceNode());
    EXPECT_EQ(blue->getName(), "Blue");
    EXPECT_EQ(appearanceOf(3)->getReferenceNode(), blue);
    EXPECT_EQ(appearanceOf(4)->getReferenceNode(), blue);
}

TEST(Proto, BodiesHaveTheirOwnNamesAndSeeOnlyEarlierDeclarations)
{
    // The colours tell the scopes apart: blue for the outer Ball, yellow for the one in the body,
    // which the body's own USE repeats. The stray Material in the body would add an entry with the
    // default colour if nodes after the first were walked.
    auto scene = sgtest::load(R"(
        DEF Ball Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } } }
        PROTO Spheres [ ] {
          Group { children [
            DEF Ball Shape { appearance Appearance { material Material { diffuseColor 1 1 0 } } }
            Transform { children USE Ball }
          ] }
          Shape { }
          Material { }
        }
        Spheres { }
        USE Ball
        PROTO Red [ ] { Material { diffuseColor 1 0 0 } }
        Shape { appearance Appearance { material Red { } } }
        PROTO Red [ ] { Material { diffuseColor 0 1 0 } }
        Shape { appearance Appearance { material Red { } } }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // Outside the body "Ball" is still the first one; the body's further nodes are not in the walk;
    // a redeclared PROTO serves the instances after it.
    EXPECT_EQ(diffuseColors(*scene),
              (std::vector<std::string>{"0 0 1", "1 1 0", "1 1 0", "0 0 1", "1 0 0", "0 1 0"}));

    // No PROTO can instantiate itself or one declared after it: such a node is an unknown type,
    // passed over like other browsers' extensions.
    auto loop = sgtest::load("#VRML V2.0 utf8\nPROTO Loop [ ] { Group { children Loop { } } }\nLoop { }");
    // Skipping an unknown node type is not an error, so the scene still counts as OK.
    ASSERT_TRUE(loop->isOK()) << loop->getParserResult().getMessage();
    // The one Group comes from the instance on the last line. The inner Loop left nothing behind,
    // so the expansion ends after one level.
    EXPECT_EQ(sgtest::countType(*loop, NodeType::Group), 1u);
    EXPECT_EQ(loop->getParserResult().skipped, (std::vector<std::string>{"line 2: node type Loop"}));
    // B is unknown while A's body is read, so it is passed over and the body ends up empty. That
    // is an error, unlike the skipped node itself.
    EXPECT_EQ(errorOf("PROTO A [ ] { B { } }\nPROTO B [ ] { Group { } }"), "line 2: PROTO A has no node in its body (at 'A')");
}

TEST(Proto, ErrorsInBodiesAreFoundWhereTheyAreDeclared)
{
    // The first three texts declare a PROTO and never instantiate it, so their errors must come
    // from reading the body. The last two have a sound body and fail at the instance. Each message
    // is compared whole, including the token in parentheses where reading stopped.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"PROTO Unused [ ] {\n Group {\n  children Shape { geometry Sphere { radius \"big\" } } } }",
         "line 4: expected a number (at '\"big\"')"},
        {"PROTO P [ field SFColor c 1 0 0 ] {\n Sphere { radius IS c } }",
         "line 3: IS joins radius (SFFloat) to c (SFColor) (at 'c')"},
        {"PROTO P [ field SFColor c 1 0 0 ] {\n Material { diffuseColor IS nothing } }",
         "line 3: PROTO P has no field 'nothing' (at 'nothing')"},
        {"PROTO P [ field SFColor c 1 0 0 ] { Material { } }\nP { d 1 }", "line 3: PROTO P has no field 'd' (at 'd')"},
        {"PROTO P [ eventIn SFBool go ] { Group { } }\nP { go TRUE }",
         "line 3: 'go' is an event and takes no value (at 'go')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text;
}

TEST(Proto, EventsJoinedByIsAndRoutesToTheInterface)
{
    // Names on both sides are tried as ROUTE ends. As an exposedField, where also answers to
    // set_where and where_changed. M.set_translation is not in Mover's interface; it works because
    // the instance is the Transform itself.
    auto scene = sgtest::load(R"(
        PROTO Mover [ eventIn SFVec3f moveTo  exposedField SFVec3f where 1 2 3  field SFVec3f box 0 0 0 ] {
          Transform { set_translation IS moveTo  translation IS where  bboxCenter IS moveTo }
        }
        DEF M Mover { }
        DEF P PositionInterpolator { }
        ROUTE P.value_changed TO M.moveTo
        ROUTE P.value_changed TO M.set_where
        ROUTE M.where_changed TO M.set_translation
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // A field joined to an event keeps its default.
    EXPECT_EQ(fieldText(scene->findNode("M"), "translation"), "1 2 3");
    // bboxCenter is joined to moveTo, an eventIn with no value to hand over, so it stays at the
    // Transform's 0 0 0.
    EXPECT_EQ(fieldText(scene->findNode("M"), "bboxCenter"), "0 0 0");
    // One entry for each ROUTE statement, even though moveTo is joined to two fields in the body.
    EXPECT_EQ(scene->getRoutes().size(), 3u);
}

TEST(Proto, ExternProtosNamingStandardNodesBecomeThoseNodes)
{
    auto scene = sgtest::load(R"(
        EXTERNPROTO Berry [ field SFNode appearance field SFNode geometry ]
          [ "missing.wrl" "urn:web3d:vrml97:node:Shape" ]
        EXTERNPROTO Pack [ field MFNode children exposedField SFVec3f translation ]
          [ "urn:web3d:vrml97:node:Transform" ]
        Pack { translation 0 2 0 children DEF Eye Berry { geometry Sphere { radius 0.2 } } }
        Transform { children USE Eye }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // The two shapes are Eye inside Pack and its USE in the last Transform. Berry resolves through
    // the second URL in its list, after missing.wrl.
    const auto shapes = sgtest::nodesOfType(*scene, NodeType::Shape);
    ASSERT_EQ(shapes.size(), 2u);
    // The parent is directly a Transform: neither Pack nor Berry leaves a wrapper node in the
    // tree.
    EXPECT_EQ(shapes[0]->getParentNode()->getType(), NodeType::Transform);
    EXPECT_EQ(fieldText(static_cast<ShapeNode*>(shapes[0])->getGeometry3DNode(), "radius"), "0.2");
    float m[4][4];
    shapes[0]->getLocalToWorldMatrix(m);
    // The 2 is the y translation given to Pack, so the value reached the real Transform and takes
    // part in the matrices.
    EXPECT_FLOAT_EQ(m[3][1], 2.0f);
    EXPECT_EQ(shapes[1]->getReferenceNode(), shapes[0]);

    // Only the declared interface may be used.
    EXPECT_EQ(errorOf("EXTERNPROTO G [ field MFNode children ] \"urn:web3d:vrml97:node:Group\"\n"
                      "G { bboxSize 1 1 1 }"),
              "line 3: EXTERNPROTO G declares no field 'bboxSize' (at 'bboxSize')");
}

TEST(Proto, UnresolvedExternProtosKeepTheirValuesAndChildren)
{
    // The second URL is the one that turned Pack into a Transform above, but a Transform has no
    // width, parts or open, and Door stays unresolved.
    auto scene = sgtest::load(R"(
        EXTERNPROTO Door [ field SFFloat width  field MFNode parts  eventIn SFBool open ]
          [ "doors.wrl#Door" "urn:web3d:vrml97:node:Transform" ]
        DEF D Door { width 0.9 parts [ Shape { geometry Box { } } ] }
        DEF T TouchSensor { }
        ROUTE T.isActive TO D.open
    )");
    // The ROUTE to D.open is accepted on the strength of the declared eventIn alone.
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    Node* door = scene->findNode("D");
    ASSERT_NE(door, nullptr);
    // The placeholder has a type of its own, while getTypeName gives the name from the
    // declaration.
    EXPECT_EQ(door->getType(), NodeType::ExternProtoInstance);
    EXPECT_STREQ(door->getTypeName(), "Door");
    EXPECT_EQ(fieldText(door, "width"), "0.9");
    EXPECT_EQ(sgtest::countType(*scene, NodeType::Shape), 1u);
    // Nodes in the declared MFNode field parts are walked and have the placeholder as parent, like
    // children of a standard grouping node.
    EXPECT_EQ(sgtest::nodesOfType(*scene, NodeType::Shape)[0]->getParentNode(), door);
    ASSERT_EQ(scene->getProtos().size(), 1u);
    EXPECT_FALSE(scene->getProtos()[0]->isResolved());
    // Both URLs are kept although neither was used.
    EXPECT_EQ(scene->getProtos()[0]->getUrls().size(), 2u);
}
