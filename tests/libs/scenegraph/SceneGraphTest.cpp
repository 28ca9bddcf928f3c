// The graph: walk order, parents, world transforms and the bindable stacks.
#include "SceneGraphTestUtil.h"

#include "libs/scenegraph/BindableNodes.h"
#include "libs/scenegraph/GroupingNodes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CyberX3D;

namespace {

// Treats the point as a row vector multiplied from the left, so the translation sits in row 3. The
// fourth column is ignored, which is right for matrices built from translation, rotation and
// scale.
Vec3f transformPoint(const float m[4][4], Vec3f p)
{
    return Vec3f{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                 p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                 p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

}  // namespace

TEST(SceneGraph, WalksInDocumentOrderWithParentsAndFields)
{
    auto scene = sgtest::load(R"(
        DEF Top Transform { children [
          Shape { geometry Box { } appearance Appearance { material Material { } } }
          Switch { choice [ Shape { } DirectionalLight { } ] }
        ] }
        Collision { proxy Shape { } children Group { } }
        WorldInfo { }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    std::vector<std::string> order;
    // nextNode goes depth first, into a node's children before its next sibling, and returns null
    // after the last node, which ends the loop.
    for (Node* node = scene->getNodes(); node; node = scene->nextNode(node))
        order.push_back(node->getTypeName());
    // Box comes before Appearance because the text has them in that order. Both choices of the
    // Switch and the proxy of the Collision are walked, whether or not they would be shown.
    EXPECT_EQ(order, (std::vector<std::string>{"Transform", "Shape", "Box", "Appearance", "Material", "Switch", "Shape",
                                               "DirectionalLight", "Collision", "Shape", "Group", "WorldInfo"}));
    EXPECT_EQ(scene->getNNodes(), order.size());

    Node* top = scene->findNode("Top");
    ASSERT_EQ(top, scene->getNodes());
    EXPECT_EQ(top->getParentNode(), nullptr);
    // Unlike nextNode, next stays on the same level: it passes over everything inside Top and
    // lands on the Collision.
    EXPECT_EQ(top->next()->getType(), NodeType::Collision);
    // Direct children only, here the Shape and the Switch.
    EXPECT_EQ(top->getNChildNodes(), 2);
    Node* box = scene->findNode(NodeType::Box);
    EXPECT_EQ(box->getParentField()->getName(), "geometry");
    EXPECT_EQ(box->getParentNode()->getChildNode("appearance")->getType(), NodeType::Appearance);
    // Three steps up: Appearance, Shape, Transform.
    EXPECT_EQ(scene->findNode(NodeType::Material)->getParentNode()->getParentNode()->getParentNode(), top);
    EXPECT_EQ(scene->findNode("Nothing"), nullptr);
}

TEST(SceneGraph, LocalToWorldMatricesComposeTheEnclosingTransforms)
{
    // Worked through for the second nesting: (1 0 0) is scaled to (2 0 0), turned to (0 2 0) and
    // moved by (1 2 3) to (1 4 3). With the center, (0 0 0) is (-1 0 0) relative to it, turns to
    // (1 0 0) and ends at (2 0 0). The axis 0 0 2 there also shows that it need not have unit
    // length.
    struct Case {
        const char* transforms;  // opening of the nesting around the Shape
        int depth;  // braces to close
        Vec3f point;
        Vec3f expected;
    } cases[] = {
        {"", 0, {1, 2, 3}, {1, 2, 3}},
        {"Transform { translation 1 2 3 children", 1, {0, 0, 0}, {1, 2, 3}},
        // Scale, then rotation by 90 degrees about z, then the outer translation.
        {"Transform { translation 1 2 3 children Transform { rotation 0 0 1 1.5707963 scale 2 2 2 children", 2,
         {1, 0, 0}, {1, 4, 3}},
        // Rotation by 180 degrees about z around the center (1 0 0).
        {"Transform { center 1 0 0 rotation 0 0 2 3.14159265 children", 1, {0, 0, 0}, {2, 0, 0}},
        // Scaling along x turned by 90 degrees about z scales along y.
        {"Transform { scale 3 1 1 scaleOrientation 0 0 1 1.5707963 children", 1, {1, 1, 0}, {1, 3, 0}},
        // Groups in between change nothing.
        {"Transform { translation 0 0 5 children Group { children Transform { translation 1 0 0 children", 3,
         {0, 0, 0}, {1, 0, 5}},
    };
    for (const Case& c : cases) {
        std::string text = std::string(c.transforms) + " Shape { }";
        // depth must equal the number of braces left open in transforms, counting those of Groups,
        // or the text does not parse.
        for (int i = 0; i < c.depth; ++i)
            text += " }";
        auto scene = sgtest::load(text);
        ASSERT_TRUE(scene->isOK()) << c.transforms << ": " << scene->getParserResult().getMessage();
        float m[4][4];
        scene->findNode(NodeType::Shape)->getLocalToWorldMatrix(m);
        const Vec3f p = transformPoint(m, c.point);
        // The angles are rounded values of pi and its half, so the results are only close to the
        // expected ones.
        EXPECT_NEAR(p.x, c.expected.x, 1e-5) << c.transforms;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5) << c.transforms;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5) << c.transforms;
    }
}

TEST(SceneGraph, BindableStacksKeepTheBoundNodeOnTop)
{
    auto scene = sgtest::load("DEF A Viewpoint { } DEF B Viewpoint { } DEF C Viewpoint { } DEF F Fog { }");
    ASSERT_TRUE(scene->isOK());
    auto* a = static_cast<BindableNode*>(scene->findNode("A"));
    auto* b = static_cast<BindableNode*>(scene->findNode("B"));
    auto* c = static_cast<BindableNode*>(scene->findNode("C"));
    // Loading alone binds the first Viewpoint in the text, before any call to setBindableNode.
    EXPECT_EQ(scene->getViewpointNode(), a);
    // Fog has a stack of its own, so the bindings of viewpoints below do not touch it.
    EXPECT_EQ(scene->getFogNode(), scene->findNode("F"));
    EXPECT_EQ(scene->getBackgroundNode(), nullptr);
    EXPECT_EQ(scene->getNavigationInfoNode(), nullptr);

    // From the top, the stack grows from A to B A and then C B A. B stays on it but is no longer
    // bound, as only the top node is.
    scene->setBindableNode(b, true);
    scene->setBindableNode(c, true);
    EXPECT_EQ(scene->getViewpointNode(), c);
    EXPECT_TRUE(c->isBound());
    EXPECT_FALSE(b->isBound());
    // Binding a node again moves it to the top; unbinding the top one hands over to the next.
    scene->setBindableNode(a, true);
    EXPECT_EQ(scene->getViewpointNode(), a);
    // Binding A again gave A C B, so removing it leaves C on top.
    scene->setBindableNode(a, false);
    EXPECT_EQ(scene->getViewpointNode(), c);
    EXPECT_TRUE(c->isBound());
    EXPECT_FALSE(a->isBound());
    // Unbinding a node below the top leaves the bound node alone.
    scene->setBindableNode(b, false);
    EXPECT_EQ(scene->getViewpointNode(), c);
    scene->setBindableNode(c, false);
    // Null proves that nothing was left below C: a second entry for A from the rebinding, or a B
    // that had not really been removed, would surface here.
    EXPECT_EQ(scene->getViewpointNode(), nullptr);
}
