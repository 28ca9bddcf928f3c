// libFuzzer entry for the VRML 97 parser and the triangles of what it builds.
#include "libs/scenegraph/GeometryNodes.h"
#include "libs/scenegraph/Parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace CyberX3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Smaller limits than a real load, so that one input stays quick.
    ParserLimits limits;
    limits.maxNodes = 100000;
    limits.maxReplayTokens = 1000000;
    ParsedScene scene;
    ParserResult result;
    if (!Parser(limits).parse(text, scene, result))
        return 0;
    for (Node* top : scene.nodes) {
        for (Node* node = top; node; node = node->nextTraversal(top)) {
            float m[4][4];
            node->getLocalToWorldMatrix(m);
            const auto* geometry = dynamic_cast<const Geometry3DNode*>(node);
            if (!geometry)
                continue;
            std::vector<Vec3f> positions;
            std::vector<Vec2f> texCoords;
            std::vector<Vec3f> normals;
            std::vector<TriangleCorners> triangles;
            unsigned char solid = 0;
            if (!geometry->GetTriangles(positions, texCoords, normals, triangles, solid))
                continue;
            // What the importer relies on: every corner names an entry of the lists, or -1 for
            // the texture coordinate and the normal.
            for (const TriangleCorners& triangle : triangles)
                for (const CornerTriple& corner : triangle.corners) {
                    if (corner.coord < 0 || size_t(corner.coord) >= positions.size())
                        __builtin_trap();
                    if (!texCoords.empty() && corner.texCoord >= int64_t(texCoords.size()))
                        __builtin_trap();
                    if (!normals.empty() && corner.normal >= int64_t(normals.size()))
                        __builtin_trap();
                }
        }
    }
    return 0;
}
