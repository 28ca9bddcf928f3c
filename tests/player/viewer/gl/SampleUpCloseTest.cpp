// The main sample up close, as a user sees it from every place they can walk to: its outer corners
// from a few steps away, its upper storey's front wall in the sun's shadows, its eaves from below,
// and its joints from all round, from above and from inside the rooms.
#include "ViewerWindowFixture.h"

#include "engine/core/Light_.h"
#include "player/viewer/LightBufsJob.h"
#include "player/viewer/ViewerScene.h"
#include "projectfile/ReadR3E.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace viewertest;
using V = D3DXVECTOR3;

// The viewer at the player's size with the sample as the player opens it: its objects, its sun and
// its light settings.
class SampleUpClose : public ViewerWindowFixture {
protected:
    void SetUp() override
    {
        ViewerWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        const GUID* const producers[] = {&kDesignProducer, nullptr};
        tolmVector<Object_*> objects;
        tolmVector<Light_*> lights;
        R3ELightSettings settings = {};
        ASSERT_EQ(S_OK, ReadR3EFile(KORVELIN_SAMPLES_DIR "/Musterhaus.qrb", &objects, &lights, nullptr, nullptr,
                                    &settings, nullptr, nullptr, nullptr, nullptr, producers));
        std::vector<Object_*> loaded(objects.GetArray().begin(), objects.GetArray().end());
        std::vector<Light_*> sun(lights.GetArray().begin(), lights.GetArray().end());
        const bool added = viewer->AddObjects(loaded.data(), uint32_t(loaded.size()), nullptr) &&
                           viewer->AddLights(sun.data(), uint32_t(sun.size()));
        ReleaseR3EOutputs(&objects, &lights, nullptr, nullptr);
        ASSERT_TRUE(added);
        ViewerScene* scene = viewer->GetCurrentScene();
        ASSERT_EQ(7u, scene->objects.size());
        ASSERT_EQ(1u, scene->lights.size());
        scene->standardLight = 0;
        scene->lightSettings = std::make_unique<R3ELightSettings>(settings);
        viewer->SetRenderFlags(0);
        Resize(880, 660);
    }

    void Look(const V& eye, const V& target, float size)
    {
        viewer->SetCamera(&eye, &target, nullptr, false);
        viewer->SetViewSize(size);
    }

    // The sun shining along the direction, placed as the sample places it.
    void SetSun(const V& direction)
    {
        V d, r, u;
        D3DXVec3Normalize(&d, &direction);
        const V z(0, 0, 1), back = -d;
        D3DXVec3Cross(&r, &z, &back);
        D3DXVec3Normalize(&r, &r);
        D3DXVec3Cross(&u, &back, &r);
        const V position = back * 100.0f;
        const float rows[16] = {r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, back.x, back.y, back.z, 0, position.x, position.y,
                                position.z, 1};
        const D3DXMATRIX transform(rows);
        ASSERT_EQ(S_OK, LightSetTransform(viewer->GetCurrentScene()->lights[0], &transform));
        viewer->GetCurrentScene()->viewUpdateNeeded = 1;
    }

    static float Luma(uint32_t p)
    {
        return 0.3f * float(p >> 16 & 0xFF) + 0.59f * float(p >> 8 & 0xFF) + 0.11f * float(p & 0xFF);
    }
};

constexpr uint32_t kRed = 0xFF0000;  // the parent's background

}  // namespace

// Every outer corner of the house, from two and a half metres as a user walking round the house
// sees it, on the ground floor's brick and the upper floor's plaster, with the sun on the one face
// and not the other: the picture turns from the one face's shade to the other's at the corner's
// edge, with at most one pixel between them. Faces that reached a centimetre past the corner out
// into the air showed as a band of both shades crossed, two to five pixels wide.
TEST_F(SampleUpClose, AnOuterCornerIsOneEdgeBetweenItsFacesShades)
{
    for (const float height : {1.6f, 4.6f}) {
        for (const float sx : {-1.0f, 1.0f}) {
            for (const float sy : {-1.0f, 1.0f}) {
                const V corner(4 * sx, 3 * sy, height);
                SCOPED_TRACE(testing::Message() << "the corner at (" << corner.x << ", " << corner.y << ") at "
                                                << height << " m");
                // The sun on the face along x, from the side and above; the face along y in shade.
                SetSun(V(0, -sy * 0.8f, -0.6f));
                const V eye = corner + V(sx, sy, 0) * (2.5f / std::sqrt(2.0f));
                Look(eye, corner, 1.6f);
                const std::vector<uint32_t> picture = Picture();
                const int edge = int(std::lround(Projected(corner).x));
                ASSERT_GT(edge, 20);
                ASSERT_LT(edge, width - 20);
                // The shade of each column about the edge, over the middle third of the rows (the
                // bricks' and the plaster's pattern averages out).
                auto column = [&](int x) {
                    float sum = 0;
                    for (int y = this->height / 3; y < 2 * this->height / 3; ++y)
                        sum += Luma(At(picture, x, y));
                    return sum / float(this->height / 3);
                };
                float left = 0, right = 0;
                for (int d = 6; d < 14; ++d) {
                    left += column(edge - d) / 8;
                    right += column(edge + d) / 8;
                }
                ASSERT_GT(std::fabs(left - right), 25.0f) << "the lit face and the face in shade differ";
                // The step from the one shade to the other: the columns between the last of the
                // left's shade and the first of the right's, wherever the step is placed, that
                // belong to neither or to the other side.
                std::vector<float> shades;
                for (int x = edge - 6; x <= edge + 6; ++x)
                    shades.push_back(column(x));
                size_t fewest = shades.size();
                for (size_t step = 0; step <= shades.size(); ++step) {
                    size_t off = 0;
                    for (size_t i = 0; i < shades.size(); ++i) {
                        const float own = i < step ? left : right;
                        off += std::fabs(shades[i] - own) > 0.25f * std::fabs(left - right);
                    }
                    fewest = std::min(fewest, off);
                }
                std::string profile;
                for (const float shade : shades)
                    profile += " " + std::to_string(int(shade));
                EXPECT_LE(fewest, 1u) << "the columns about the edge:" << profile << " (the faces " << int(left)
                                      << " and " << int(right) << ")";
            }
        }
    }
}

// The upper storey's front wall with "Schatten" on, seen from the front: nothing stands in front of
// it but the eaves, so that below the eaves' shadow the sun lights it evenly. Along every vertical
// line of the wall from the joint of the storeys up to the eaves' shadow, the light (the picture
// with shadows against the one without, which cancels the plaster's pattern) does not fall and rise
// again, and the shadow's edge runs straight across the wall. A light buffer's frame that leaned out
// of the wall's plane laid its shadows over the wall in bands: lit across the sills, shaded below
// and above.
TEST_F(SampleUpClose, TheUpperFrontWallIsLitEvenlyBelowTheEavesShadow)
{
    Look(V(0, -16, 4.6f), V(0, -3, 4.6f), 7.0f);
    const std::vector<uint32_t> plain = Picture();
    viewer->SetShadows(1);
    ASSERT_TRUE(viewer->GetShadowJob().IsDone());
    const std::vector<uint32_t> shaded = Picture();
    // The wall's columns between its windows and beside them, up from the storeys' joint.
    const float stretches[][2] = {{-3.9f, -3.3f}, {-1.8f, -0.7f}, {0.7f, 1.8f}, {3.3f, 3.9f}};
    // Up to where the eaves' board hides the wall's top.
    const int bottom = int(Projected(V(0, -3, 3.25f)).y), top = int(Projected(V(0, -3.5f, 5.6f)).y) + 2;
    ASSERT_GT(bottom - top, 200) << "the wall fills the view";
    std::vector<int> edges;
    int columns = 0;
    for (const auto& stretch : stretches) {
        const int x0 = int(Projected(V(stretch[0], -3, 4.6f)).x), x1 = int(Projected(V(stretch[1], -3, 4.6f)).x);
        for (int x = x0 + 2; x + 3 <= x1; x += 3) {
            ++columns;
            // The light of a row: the two pictures' lumas over three columns.
            auto light = [&](int y) {
                float lit = 0, unlit = 0;
                for (int dx = 0; dx < 3; ++dx) {
                    lit += Luma(At(shaded, x + dx, y));
                    unlit += Luma(At(plain, x + dx, y));
                }
                return lit / std::max(unlit, 1.0f);
            };
            const float full = light(bottom - 4);
            ASSERT_GT(full, 0.5f) << "the wall in the sun at the joint, column " << x;
            float lowest = full;
            int edge = top;
            std::string where;
            for (int y = bottom; y >= top; --y) {
                const float here = light(y);
                if (here > lowest + 0.08f && where.empty())
                    where = "row " + std::to_string(y) + ": " + std::to_string(here) + " over " + std::to_string(lowest);
                lowest = std::min(lowest, here);
                if (edge == top && here < 0.75f * full)
                    edge = y;
            }
            EXPECT_TRUE(where.empty()) << "column " << x << ": the light falls and rises again at " << where;
            edges.push_back(edge);
        }
    }
    ASSERT_GT(columns, 50);
    const auto [low, high] = std::minmax_element(edges.begin(), edges.end());
    EXPECT_LT(*low, bottom - (bottom - top) / 2) << "the eaves' shadow lies over the wall's upper half";
    EXPECT_LE(*high - *low, 4) << "the eaves' shadow's edge runs straight across the wall";
}

// The eaves from below, standing by the front wall and by a gable wall two metres out with the eye
// 1.7 m high: the roof's outline (its slab from the underside to the tiles, over the eaves and the
// verges) shows the roof, nothing of what lies behind it. Before, the slab's edges were open: the
// sky showed between the underside and the tiles along the eaves and at the gable ends.
TEST_F(SampleUpClose, TheEavesShowTheRoofsEdgeFromBelow)
{
    viewer->SetBackgroundFromParent();
    const float low = 5.6f, ridge = 8.4f, thick = 0.05f;
    std::vector<std::vector<V>> slopes;
    for (const float side : {-1.0f, 1.0f}) {
        std::vector<V> slab;
        for (const float x : {-4.4f, 4.4f})
            for (const float z : {0.0f, thick})
                for (const V& p : {V(x, side * 3.5f, low + z), V(x, 0, ridge + z)})
                    slab.push_back(p);
        slopes.push_back(slab);
    }
    const struct From {
        const char* name;
        V eye, target;
    } froms[] = {{"below the front eaves", {0, -5, 1.7f}, {0, -3.3f, 5.9f}},
                 {"below the front eaves at the corner", {3, -5, 1.7f}, {4.2f, -3.3f, 5.9f}},
                 {"below the west gable's verge", {-6, 0, 1.7f}, {-4.2f, 0, 7.2f}},
                 {"below the east gable's verge at the eaves", {6, 2, 1.7f}, {4.2f, 3.2f, 5.9f}}};
    for (const From& from : froms) {
        SCOPED_TRACE(from.name);
        Look(from.eye, from.target, 4.0f);
        const std::vector<uint32_t> picture = Picture();
        std::vector<uint16_t> within(size_t(width) * size_t(height));
        const D3DXMATRIX viewProjection = ViewProjection();
        for (const std::vector<V>& slab : slopes)
            MarkWithin(viewProjection, slab, 1, within);
        size_t roof = 0, through = 0;
        for (size_t i = 0; i < within.size(); ++i) {
            roof += within[i] != 0;
            through += within[i] && picture[i] == kRed;
        }
        EXPECT_GT(roof, 10000u) << "the roof in the view";
        EXPECT_EQ(0u, through) << "pixels of what lies behind inside the roof's outline";
    }
}

namespace {

// The sample house's solid pieces (metres), each a convex body by its corners, named for the failure
// messages: per storey the floor slab in pieces (the ground floor's from 10 cm up: it lies open on
// the lawn, which the house stands on) and the walls between, below and above their openings as the
// sample builds them, and the upper storey's gables. The side walls run on across the front
// and back walls' ends and the pieces below and above an opening reach 10 cm into the wall beside it,
// so that pieces overlap where walls meet and a joint of two faces lies within some piece's outline
// from every side.
struct Solid {
    std::string name;
    std::vector<D3DXVECTOR3> corners;
};

std::vector<Solid> SampleHouseSolids()
{
    using V = D3DXVECTOR3;
    std::vector<Solid> solids;
    auto box = [&](const std::string& name, const V& a, const V& b) {
        Solid solid{name, {}};
        for (int i = 0; i < 8; ++i)
            solid.corners.emplace_back(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z);
        solids.push_back(std::move(solid));
    };
    struct Opening {
        float a, b, bottom, top;
    };
    for (const float z : {0.0f, 3.0f}) {
        const std::string storey = z == 0 ? "the ground floor's " : "the upper floor's ";
        const float z0 = z + 0.2f, z1 = z0 + 2.8f, sill = z0 + 0.9f, head = z0 + 2.1f;
        for (float x = -4; x < 4; x += 2)
            for (float y = -3; y < 3; y += 1.5f)
                box(storey + "floor", V(x, y, z == 0 ? 0.1f : z), V(x + 2, y + 1.5f, z0));
        // A wall along x or y from `from` to `to`, `thick` across from `side`.
        auto wall = [&](const char* name, bool alongX, float from, float to, float side, float thick,
                        const std::vector<Opening>& openings) {
            auto piece = [&](float a, float b, float bottom, float top) {
                if (alongX)
                    box(storey + name, V(a, side, bottom), V(b, side + thick, top));
                else
                    box(storey + name, V(side, a, bottom), V(side + thick, b, top));
            };
            float at = from;
            for (const Opening& opening : openings) {
                piece(at, opening.a, z0, z1);
                if (opening.bottom > z0)
                    piece(opening.a - 0.1f, opening.b + 0.1f, z0, opening.bottom);
                piece(opening.a - 0.1f, opening.b + 0.1f, opening.top, z1);
                at = opening.b;
            }
            piece(at, to, z0, z1);
        };
        const Opening middle = z == 0 ? Opening{-0.6f, 0.6f, z0, z0 + 2.2f} : Opening{-0.6f, 0.6f, sill, head};
        wall("front wall", true, -4, 4, -3, 0.25f, {{-3.2f, -1.9f, sill, head}, middle, {1.9f, 3.2f, sill, head}});
        wall("back wall", true, -4, 4, 2.75f, 0.25f, {{-2.8f, -1.4f, sill, head}, {1.4f, 2.8f, sill, head}});
        wall("west wall", false, -3, 3, -4, 0.25f, {{-0.7f, 0.7f, sill, head}});
        wall("east wall", false, -3, 3, 3.75f, 0.25f, {{-0.7f, 0.7f, sill, head}});
        wall("inner wall", false, -2.75f, 2.75f, -0.1f, 0.2f, {{-0.5f, 0.5f, z0, z0 + 2.1f}});
    }
    for (const float outer : {-4.0f, 4.0f}) {
        const float inner = outer < 0 ? outer + 0.25f : outer - 0.25f;
        Solid gable{outer < 0 ? "the west gable" : "the east gable", {}};
        for (float x : {outer, inner})
            for (const V& corner : {V(x, -3, 6), V(x, 3, 6), V(x, 0, 8.4f)})
                gable.corners.push_back(corner);
        solids.push_back(std::move(gable));
    }
    return solids;
}

}  // namespace

// With the roofs hidden nothing shows through the sample house where its faces meet: seen from all
// round the house at the start view's height and distance, from above as the upper storey's plan
// view sees it, turned about the house, and from inside each room towards its corners, no pixel
// within the outline of a solid piece of the house shows what the picture without the house shows
// there. Faces in different planes are parts of their own, whose corners the project file rounds
// each within its own part's range; faces that only met along an edge parted there by a millimetre
// or so (the gables' faces among themselves, a gable's inner face and the front and back walls' tops
// below it, the side and inner walls' faces and the front and back walls' inner faces), and in a view
// of the player's size the sky and lawn showed through in rows of single pixels.
TEST_F(SampleUpClose, WithTheRoofsHiddenNothingShowsThroughTheJoints)
{
    ViewerScene* scene = viewer->GetCurrentScene();
    const std::vector<Object_*> objects = scene->objects;
    ASSERT_EQ(7u, objects.size());
    // Without the garden, the pool and the roof, and before the parent's plain red instead of the
    // sample's sky, whatever shows through the house is red; nothing of the house is.
    viewer->left = {objects[0], objects[1], objects[4]};
    viewer->SetBackgroundFromParent();
    const std::vector<Solid> solids = SampleHouseSolids();

    size_t total = 0, solidPixels = 0;
    int views = 0;
    std::string where;
    auto look = [&](const std::string& name) {
        const std::vector<uint32_t> picture = Picture();
        ++views;
        // Which solid piece each pixel lies within (1 + its index), the first that has it.
        std::vector<uint16_t> within(size_t(width) * size_t(height));
        const D3DXMATRIX viewProjection = ViewProjection();
        for (size_t s = 0; s < solids.size(); ++s)
            MarkWithin(viewProjection, solids[s].corners, uint16_t(s + 1), within);
        std::vector<size_t> through(solids.size());
        for (size_t i = 0; i < within.size(); ++i) {
            if (within[i]) {
                ++solidPixels;
                through[within[i] - 1u] += picture[i] == 0xFF0000;
            }
        }
        // Pieces of one name are told together.
        std::map<std::string, size_t> byName;
        for (size_t s = 0; s < solids.size(); ++s)
            if (through[s])
                byName[solids[s].name] += through[s];
        for (const auto& [piece, count] : byName) {
            where += name + ", " + piece + ": " + std::to_string(count) + "\n";
            total += count;
        }
    };
    // The start view and the viewpoint "Grundriss Obergeschoss" as the sample stores them (eye, target,
    // width at the target), each turned about its target as a drag turns it, 200 pixels a radian.
    const struct From {
        const char* name;
        D3DXVECTOR3 eye, target;
        float size;
        int step;
    } froms[] = {{"the start view", {-17, -21, 8.5f}, {0, 0, 3}, 19.8f, 50},
                 {"the upper storey's plan view", {-5, -13, 21}, {0, 0, 3}, 13.0f, 100}};
    for (const From& from : froms) {
        viewer->SetCamera(&from.eye, &from.target, nullptr, false);
        viewer->SetViewSize(from.size);
        Picture();
        const ViewerCamera start = scene->camera;
        for (int turn = 0; turn < 1257; turn += from.step) {
            scene->camera = start;
            scene->camera.Orbit(from.target, float(turn), 0.0f);
            scene->viewUpdateNeeded = 1;
            look(std::string(from.name) + " turned by " + std::to_string(turn) + " px");
        }
    }
    // From the middle of each room at eye height towards its four corners, a little below the eye.
    for (const float floor : {0.2f, 3.2f}) {
        for (const float side : {-1.0f, 1.0f}) {
            const D3DXVECTOR3 eye(side * 1.9f, 0, floor + 1.6f);
            for (const float x : {side * 0.1f, side * 3.75f}) {
                for (const float y : {-2.75f, 2.75f}) {
                    const D3DXVECTOR3 target(x, y, floor + 1.0f), sight = target - eye;
                    viewer->SetCamera(&eye, &target, nullptr, false);
                    viewer->SetViewSize(1.4f * D3DXVec3Length(&sight));
                    char name[120];
                    std::snprintf(name, sizeof name, "from (%.1f, 0, %.1f) towards the corner (%.2f, %.2f)",
                                  double(eye.x), double(eye.z), double(x), double(y));
                    look(name);
                }
            }
        }
    }
    std::printf("pixels of what lies behind within the house's solid pieces: %zu of %zu in %d views\n", total,
                solidPixels, views);
    EXPECT_GT(solidPixels, size_t(views) * 20000) << "the house in the views";
    // Before the joints were closed the sample's faces let 44,344 pixels through; closed by faces
    // reaching past the edges, 3 were left where the plan view looks along the ground floor's west
    // wall at a slant of 25 to 1.
    EXPECT_EQ(0u, total) << where;
}
