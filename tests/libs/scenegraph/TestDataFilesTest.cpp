// Every VRML file of the shared test data: what it holds, or where it leaves VRML 97.
#include "SceneGraphTestUtil.h"

#include "TestData.h"

#include "libs/scenegraph/GeometryNodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace CyberX3D;
namespace fs = std::filesystem;

namespace {

// One row per test file. The rows are filled by position, so a new member has to be added in the
// same place in each of them. The error decides how a row is read: null means the file must load
// and the counts apply, otherwise the load must fail with this message and the counts are ignored.
struct Expected {
    // Relative to the data folder and with forward slashes, since the last loop of the test looks
    // up relative paths by exact text.
    const char* file;
    // For a file that parses: nodes by kind, the triangles of all IndexedFaceSets, routes.
    std::size_t shapes, faceSets, lights, triangles, routes;
    // For a file that does not parse: the error it gives.
    const char* error;
};

// The triangle count is what GetTriangles gives, summed over the file. A face set may give none:
// not_enough_coords.wrl has four face sets and 0 triangles, yet the call must still succeed on
// each. For cubes_mesh.wrl the product stands for 512 face sets of 12 triangles.
const Expected kFiles[] = {
    {"Wuson.wrl", 1, 1, 1, 3732, 0, nullptr},
    {"HelloWorld.wrl", 2, 0, 0, 0, 0, nullptr},  // passes over Viewpoint.centerOfRotation
    {"demo/vrml_2/warnings/not_enough_coords.wrl", 4, 4, 0, 0, 0, nullptr},
    {"demo/vrml_2/teapot.wrl", 1, 1, 1, 3014, 0, nullptr},
    {"demo/vrml_2/inline_test.wrl", 0, 0, 0, 0, 0, nullptr},  // passes over InlineLoadControl
    {"demo/vrml_2/smoothing_independent_of_faces_order.wrl", 149, 14, 1, 112, 0, nullptr},
    {"demo/vrml_2/camera_orient.wrl", 15, 12, 1, 460, 4, nullptr},
    {"demo/vrml_2/extrusion_concave_cap.wrl", 4, 2, 0, 12, 0, nullptr},
    {"demo/vrml_2/normals.wrl", 4, 4, 0, 8, 0, nullptr},
    {"demo/vrml_2/cones.wrl", 28, 0, 0, 0, 0, nullptr},
    {"demo/vrml_2/relative_names.wrl", 0, 0, 0, 0, 0, nullptr},
    {"demo/vrml_2/kings_head.wrl", 5, 0, 1, 0, 0, nullptr},  // passes over ImageTexture.alphaChannel
    {"demo/vrml_2/backface_culling.wrl", 11, 4, 0, 48, 0, nullptr},
    {"demo/vrml_2/indexed_line_set.wrl", 6, 0, 0, 0, 0, nullptr},
    {"demo/vrml_engine_doc_simple_examples/texture_transform_2.wrl", 5, 0, 0, 0, 0, nullptr},
    {"demo/vrml_engine_doc_simple_examples/creaseangle.wrl", 3, 3, 0, 1344, 0, nullptr},
    {"demo/vrml_engine_doc_simple_examples/reuse_coordinate.wrl", 3, 1, 0, 448, 0, nullptr},
    {"demo/prototypes/extern_proto_built_in_kings_head.wrl", 5, 0, 1, 0, 0, nullptr},
    {"demo/prototypes/proto_nodes.wrl", 12, 0, 0, 0, 0, nullptr},
    {"demo/prototypes/proto_other.wrl", 5, 0, 0, 0, 0, nullptr},
    {"demo/prototypes/proto_nested_expand.wrl", 2, 0, 0, 0, 0, nullptr},
    {"demo/prototypes/proto_ultra_simple.wrl", 6, 0, 0, 0, 0, nullptr},
    {"demo/prototypes/proto_nested.wrl", 30, 0, 0, 0, 0, nullptr},
    {"demo/lights_materials/specular_demo.wrl", 9, 0, 1, 0, 0, nullptr},
    {"demo/lights_materials/directional_light_scope.wrl", 8, 0, 2, 0, 0, nullptr},
    {"demo/lights_materials/cubes_mesh.wrl", 512, 512, 0, 512 * 12, 0, nullptr},
    {"demo/background/background_colors.wrl", 0, 0, 0, 0, 0, nullptr},
    {"demo/sensors_environmental/deranged_house.wrl", 2, 2, 0, 268, 0, nullptr},
    {"demo/castle/old/vrml_2/castle_with_lights_and_camera.wrl", 0, 0, 0, 0, 0, nullptr},
    {"demo/castle/old/vrml_2/castle_with_lights.wrl", 0, 0, 2, 0, 0, nullptr},
    {"demo/castle/old/vrml_2/castle.wrl", 14, 14, 0, 1066, 0, nullptr},
};

}  // namespace

// Works in two directions: each row of the table is loaded and compared with its file, then the
// folder is searched for files that have no row.
TEST(TestDataFiles, EachFileParsesWithItsContentOrFailsWhereItLeavesVrml97)
{
    const fs::path folder = testdata::shared("vrml97");
    KORVELIN_REQUIRE_SHARED(folder);
    // Filled before a row is checked, so files that are expected to fail count as described too.
    std::set<std::string> listed;
    for (const Expected& e : kFiles) {
        listed.insert(e.file);
        SceneGraph scene;
        const bool ok = scene.load((folder / e.file).c_str());
        if (e.error) {
            EXPECT_FALSE(ok) << e.file;
            EXPECT_EQ(scene.getParserResult().getMessage(), e.error) << e.file;
            // The scene is new for each row, so a failed load has to leave it without a single
            // node.
            EXPECT_EQ(scene.getNodes(), nullptr) << e.file;
            continue;
        }
        // A failure here ends the whole test, including the search of the folder at the end,
        // whereas the EXPECT checks on the counts report a difference and go on with the next
        // file.
        ASSERT_TRUE(ok) << e.file << ": " << scene.getParserResult().getMessage();
        std::size_t triangles = 0;
        for (Node* node : sgtest::nodesOfType(scene, NodeType::IndexedFaceSet)) {
            // Declared inside the loop so that each face set starts with empty lists; the corner
            // indices refer to the lists of their own set.
            std::vector<Vec3f> positions;
            std::vector<Vec2f> texCoords;
            std::vector<Vec3f> normals;
            std::vector<TriangleCorners> faces;
            unsigned char solid = 0;
            // The cast relies on nodesOfType having picked nodes by this very type.
            ASSERT_TRUE(static_cast<IndexedFaceSetNode*>(node)->GetTriangles(positions, texCoords, normals, faces, solid));
            for (const TriangleCorners& face : faces)
                for (const CornerTriple& corner : face.corners) {
                    // The conversion to an unsigned type lets one comparison catch both ends: an
                    // index of -1 turns into a huge number and fails just as an index past the
                    // last position does.
                    ASSERT_LT(std::size_t(corner.coord), positions.size()) << e.file;
                    // The bound is the larger of the two lists, so with 4 positions and no texture
                    // coordinates the indices 0 to 3 pass. The comparison is signed, so a negative
                    // index passes too, unlike for coord. The normals below are treated the same
                    // way.
                    ASSERT_LT(corner.texCoord, int(std::max(texCoords.size(), positions.size()))) << e.file;
                    ASSERT_LT(corner.normal, int(std::max(normals.size(), positions.size()))) << e.file;
                }
            triangles += faces.size();
        }
        // The table has one column for lights, so the three kinds are added up.
        const std::size_t lights = sgtest::countType(scene, NodeType::DirectionalLight) +
                                   sgtest::countType(scene, NodeType::PointLight) +
                                   sgtest::countType(scene, NodeType::SpotLight);
        EXPECT_EQ(sgtest::countType(scene, NodeType::Shape), e.shapes) << e.file;
        EXPECT_EQ(sgtest::countType(scene, NodeType::IndexedFaceSet), e.faceSets) << e.file;
        EXPECT_EQ(lights, e.lights) << e.file;
        EXPECT_EQ(triangles, e.triangles) << e.file;
        EXPECT_EQ(scene.getRoutes().size(), e.routes) << e.file;
    }
    // A file added to the test data shows up here until it is described above.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The extension is compared exactly, so textures and other files beside the scenes need no
        // row.
        if (entry.path().extension() == ".wrl") {
            // The path is made relative to the data folder to get the same form as the file names
            // in the table.
            EXPECT_TRUE(listed.count(fs::relative(entry.path(), folder).string())) << entry.path();
        }
    }
}
