// The main sample: a small two-storey house with a gable roof on a lawn (metres, z up, the front
// facing -y). The ground floor is brick, the upper floor plaster; a terrace with a reflecting pool
// lies in front of the house and a wind wheel turns beside it. The sun stands in the south-east,
// so the house throws its shadow to the north-west, onto the lawn left of the house as the start
// view sees it.
#include "tools/samples/ModelBuilder.h"
#include "tools/samples/Pictures.h"
#include "tools/samples/SampleProject.h"
#include "tools/samples/Samples.h"

#include "engine/core/client/StageWing.h"
#include "engine/import/Animation_.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/render/BackG_.h"
#include "engine/render/Fog_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace samples {

namespace {

using V = D3DXVECTOR3;

const Surface kBrickWall = {kBricks, {1, 1, 1, 1}, 1.6f, false};
const Surface kPlasterWall = {kPlaster, {1, 1, 1, 1}, 2.0f, false};
const Surface kSlab = {kPlaster, {0.78f, 0.78f, 0.76f, 1}, 2.0f, false};
const Surface kRoof = {kRoofTiles, {1, 1, 1, 1}, 1.5f, false};
const Surface kLawn = {kGrass, {1, 1, 1, 1}, 3.0f, false};
const Surface kTerrace = {kPaving, {1, 1, 1, 1}, 1.5f, false};
const Surface kTimber = {kWood, {1, 1, 1, 1}, 1.0f, false};
const Surface kPool = {kWater, {1, 1, 1, 1}, 2.0f, true};
const Surface kSail = {nullptr, {0.95f, 0.95f, 0.92f, 1}, 1.0f, false};

// The samples' models keep their positions to 16 bits in the file (the writer's default is 12): a
// project file rounds each part's corners within the part's range, by up to two 65535ths of it along
// an axis (a quarter of a millimetre in the storeys rather than four), so that the strips within the
// solid close every joint the rounding opens for any view a user can walk to.
constexpr uint32_t kPositionBits = 16;

// An opening in a wall: from a to b along the wall, from bottom to top.
struct Opening {
    float a, b, bottom, top;
};

// A straight wall along x (alongX) or y from `from` to `to`, `thick` across from `side`, between the
// heights z0 and z1, with rectangular openings (sorted, inside the wall).
void Wall(ModelBuilder& model, bool alongX, float from, float to, float side, float thick, float z0, float z1,
          const std::vector<Opening>& openings, const Surface& surface)
{
    auto box = [&](float a, float b, float bottom, float top) {
        if (b - a <= 0.0f || top - bottom <= 0.0f)
            return;
        // A box over an opening shows its underside.
        if (alongX)
            model.Box(V(a, side, bottom), V(b, side + thick, top), surface, bottom > z0);
        else
            model.Box(V(side, a, bottom), V(side + thick, b, top), surface, bottom > z0);
    };
    float at = from;
    for (const Opening& opening : openings) {
        box(at, opening.a, z0, z1);
        box(opening.a, opening.b, z0, opening.bottom);
        box(opening.a, opening.b, opening.top, z1);
        at = opening.b;
    }
    box(at, to, z0, z1);
}

// The house's outer faces lie at x = -4 and 4 and y = -3 and 3; the walls end at the eaves, the
// gables rise to the ridge.
constexpr float kHalfLength = 4.0f, kHalfWidth = 3.0f, kEaves = 6.0f, kRidge = 8.4f;

// One storey of the house: floor slab and four walls with windows (and the door when asked), and the
// top storey's gables. The gables stand on the side walls in the storey's model rather than in the
// roof's: a project file keeps a corner that the faces of one plane and look in one model share
// once, while it rounds the corners of faces in two models each within its own part's range (to a
// fraction of a millimetre), so that the roof's gable stood that much above the wall below it and
// let what lay behind show through the joint in pale dots.
Model_* Storey(float z, const Surface& walls, bool door, bool gables)
{
    constexpr float kThick = 0.25f, kHeight = 2.8f, kSlabThickness = 0.2f;
    ModelBuilder model;
    if (z == 0.0f)
        model.StandsOn(z);
    model.Box(V(-kHalfLength, -kHalfWidth, z), V(kHalfLength, kHalfWidth, z + kSlabThickness), kSlab, z > 0.0f);
    const float z0 = z + kSlabThickness, z1 = z0 + kHeight;
    const float sill = z0 + 0.9f, head = z0 + 2.1f;
    std::vector<Opening> front = {{-3.2f, -1.9f, sill, head}, {1.9f, 3.2f, sill, head}};
    if (door)
        front.insert(front.begin() + 1, Opening{-0.6f, 0.6f, z0, z0 + 2.2f});
    else
        front.insert(front.begin() + 1, Opening{-0.6f, 0.6f, sill, head});
    Wall(model, true, -4, 4, -3, kThick, z0, z1, front, walls);
    Wall(model, true, -4, 4, 3 - kThick, kThick, z0, z1, {{-2.8f, -1.4f, sill, head}, {1.4f, 2.8f, sill, head}}, walls);
    Wall(model, false, -3 + kThick, 3 - kThick, -4, kThick, z0, z1, {{-0.7f, 0.7f, sill, head}}, walls);
    Wall(model, false, -3 + kThick, 3 - kThick, 4 - kThick, kThick, z0, z1, {{-0.7f, 0.7f, sill, head}}, walls);
    // An inner wall that parts the storey into two rooms, with a passage.
    Wall(model, false, -3 + kThick, 3 - kThick, -0.1f, 0.2f, z0, z1, {{-0.5f, 0.5f, z0, z0 + 2.1f}}, kPlasterWall);
    if (gables) {
        if (z1 != kEaves)
            throw std::runtime_error("the gables' walls do not end at the eaves");
        model.Gable(V(-kHalfLength, kHalfWidth, z1), V(-kHalfLength, -kHalfWidth, z1), V(-kHalfLength, 0, kRidge), kThick,
                    walls);
        model.Gable(V(kHalfLength, -kHalfWidth, z1), V(kHalfLength, kHalfWidth, z1), V(kHalfLength, 0, kRidge), kThick,
                    walls);
    }
    return model.Build();
}

// The roof: a slab of a roof's thickness over the walls, its tiles on top and its underside below,
// which rests on the walls' outer top edges (an edge of the walls on the tiled surface itself would
// show through it in dots wherever the depth test took the wall's side) and is seen from the upper
// floor and from below the eaves; a board closes the slab at the eaves and at each gable end, so
// that from below the roof shows its edge, not the sky through it. The faces' joints are closed
// within the slab: the undersides reach under each other over the ridge, and strips stand behind the
// faces along the slab's outer edges.
Model_* Roof()
{
    constexpr float eaves = kEaves, ridge = kRidge, overhangX = 4.4f, overhangY = 3.5f, thick = 0.05f;
    // The slope continued over the eaves.
    const float low = eaves - (ridge - eaves) / kHalfWidth * (overhangY - kHalfWidth);
    constexpr float X = overhangX, Y = overhangY;
    // The strips along the boards reach about halfway across them.
    constexpr float board = 0.4f * thick, reach = ModelBuilder::kSeamReach;
    ModelBuilder model;
    std::vector<V> tiles[2];
    for (const int slope : {0, 1}) {
        // The front slope's corners, mirrored in y for the back slope (the corners' order turns with
        // it, so that both slopes face outwards).
        auto corners = [slope](std::vector<V> points) {
            if (slope == 1) {
                for (V& p : points)
                    p.y = -p.y;
                std::reverse(points.begin(), points.end());
            }
            return points;
        };
        // Up the front slope, from the eaves towards the ridge.
        const V up = V(0, Y, ridge - low) / std::hypot(Y, ridge - low);
        tiles[slope] = corners({V(-X, -Y, low + thick), V(X, -Y, low + thick), V(X, 0, ridge + thick), V(-X, 0, ridge + thick)});
        // The underside reaches over the ridge under the other slope's underside, within the slab.
        const V over = ModelBuilder::kOverlap * up;
        const std::vector<V> underside =
            corners({V(-X, 0, ridge) + over, V(X, 0, ridge) + over, V(X, -Y, low), V(-X, -Y, low)});
        const std::vector<V> eavesBoard =
            corners({V(-X, -Y, low), V(X, -Y, low), V(X, -Y, low + thick), V(-X, -Y, low + thick)});
        model.Face(tiles[slope], kRoof);
        model.Face(underside, kSlab);
        model.Face(eavesBoard, kSlab);
        model.Corner(tiles[slope], eavesBoard, board, kRoof);
        model.Corner(eavesBoard, underside, board, kSlab);
        // The gable ends' boards of this slope, from the ridge down to the eaves (the other slope's
        // board goes on in the same plane over the ridge).
        for (const float end : {-1.0f, 1.0f}) {
            std::vector<V> verge = corners({V(end * X, 0, ridge), V(end * X, -Y, low), V(end * X, -Y, low + thick),
                                            V(end * X, 0, ridge + thick)});
            if (end > 0)
                std::reverse(verge.begin(), verge.end());
            model.Face(verge, kSlab);
            model.Corner(tiles[slope], verge, board, kRoof);
            model.Corner(underside, verge, board, kSlab);
            model.Corner(eavesBoard, verge, board, kSlab);
        }
    }
    model.Corner(tiles[0], tiles[1], reach, kRoof);
    model.Box(V(1.5f, 0.8f, 7.0f), V(2.1f, 1.4f, 9.2f), kBrickWall, true);  // chimney
    return model.Build();
}

// The garden: a lawn around the house as far as the house's shadow reaches (so that its light buffer
// stays fine), and the terrace.
Model_* Garden()
{
    ModelBuilder model;
    model.StandsOn(0);
    // The lawn goes on under neither the terrace nor the house, but reaches a centimetre under their
    // edges: what they cover would be drawn only to be drawn over.
    auto lawn = [&](float x0, float y0, float x1, float y1) {
        model.Face({V(x0, y0, 0), V(x1, y0, 0), V(x1, y1, 0), V(x0, y1, 0)}, kLawn);
    };
    constexpr float e = ModelBuilder::kOverlap;
    lawn(-12, -12, -5 + e, 12);
    lawn(5 - e, -12, 12, 12);
    lawn(-5 + e, kHalfWidth - e, 5 - e, 12);
    lawn(-5 + e, -kHalfWidth - e, -kHalfLength + e, kHalfWidth - e);
    lawn(kHalfLength - e, -kHalfWidth - e, 5 - e, kHalfWidth - e);
    model.Box(V(-5, -12, 0), V(5, -3, 0.08f), kTerrace);
    return model.Build();
}

// The land beyond the garden is the sky's ground: a plane that the background lays under the scene
// and that reaches into the haze. It is no object, so that fitting the view to all objects frames
// the house and its garden rather than a field that fades into the fog. Its grass runs on from the
// garden's lawn: the ground's picture repeats every metre along x and 1 - y, which its stage scales
// to the lawn's repetition.
Material_* GroundMaterial()
{
    MaterialDescStruct_TYP* desc = NewMaterialDesc();
    desc->color = kLawn.color;
    desc->ambient = kLawn.color;
    SetDescString(desc->baseTextureName, kLawn.texture);
    desc->hasBaseStage = 1;
    desc->baseStage.matrix[0][0] = 1.0f / kLawn.repeat;
    desc->baseStage.matrix[1][1] = 1.0f / kLawn.repeat;
    desc->baseStage.matrix[3][1] = -1.0f / kLawn.repeat;
    Material_* material = nullptr;
    const HRESULT status = CreateMaterialFromDesc(desc, &material);
    FreeMaterialDesc(&desc);
    if (status != S_OK || !material)
        throw std::runtime_error("cannot make the ground's material");
    return material;
}

Model_* Pool()
{
    ModelBuilder model;
    model.Face({V(-3, -10.5f, 0.1f), V(3, -10.5f, 0.1f), V(3, -6.5f, 0.1f), V(-3, -6.5f, 0.1f)}, kPool);
    const Surface rim = {kPaving, {0.9f, 0.9f, 0.9f, 1}, 1.0f, false};
    model.StandsOn(0.08f);
    model.Box(V(-3.3f, -10.8f, 0.08f), V(3.3f, -10.5f, 0.25f), rim);
    model.Box(V(-3.3f, -6.5f, 0.08f), V(3.3f, -6.2f, 0.25f), rim);
    model.Box(V(-3.3f, -10.5f, 0.08f), V(-3, -6.5f, 0.25f), rim);
    model.Box(V(3, -10.5f, 0.08f), V(3.3f, -6.5f, 0.25f), rim);
    return model.Build();
}

Model_* WindWheelMast()
{
    ModelBuilder model;
    model.StandsOn(0);
    model.Box(V(-0.1f, -0.1f, 0), V(0.1f, 0.1f, 6.6f), kTimber);
    return model.Build();
}

// Four sails around the hub in the x-z plane, turning about the y axis once in four seconds.
Model_* WindWheelRotor()
{
    // Under 5 m across and turning 6 m up: a project file's rounding opens no joint of it to a pixel.
    ModelBuilder model(false);
    model.Box(V(-0.2f, -0.25f, -0.2f), V(0.2f, 0.05f, 0.2f), kTimber, true);
    model.Box(V(0.2f, -0.2f, -0.05f), V(2.4f, -0.15f, 0.35f), kSail, true);
    model.Box(V(-2.4f, -0.2f, -0.35f), V(-0.2f, -0.15f, 0.05f), kSail, true);
    model.Box(V(-0.35f, -0.2f, 0.2f), V(0.05f, -0.15f, 2.4f), kSail, true);
    model.Box(V(-0.05f, -0.2f, -2.4f), V(0.35f, -0.15f, -0.2f), kSail, true);
    Model_* rotor = model.Build();

    auto* animation = new Animation_(1);
    AnimationNode& node = animation->nodes[0];
    node.lastTime = Animation_::kFreshTime;
    node.rotation = std::make_unique<AnimationTrack>();
    AnimationTrack& track = *node.rotation;
    track.kind = AnimationTrack::kQuaternion;
    constexpr int kSteps = 8;
    constexpr float kTurn = 4.0f;  // seconds
    for (int i = 0; i <= kSteps; ++i) {
        const float half = 3.14159265f * float(i) / float(kSteps);
        AnimationKey key;
        key.time = kTurn * float(i) / float(kSteps);
        key.value[1] = std::sin(half);
        key.value[3] = std::cos(half);
        track.keys.push_back(key);
    }
    track.storedEnd = kTurn;
    track.storedBefore = track.storedAfter = kAnimationCycle;
    track.Prepare();
    animation->partToNode = {0};
    animation->FlagStaticNodes();
    ModelSetAnimation(rotor, animation);
    ReleaseAnimation(&animation);
    return rotor;
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

}  // namespace

void BuildHouse(SampleProject& project)
{
    project.positionBits = kPositionBits;
    project.floorTables.firstNames = {"Musterhaus"};
    project.floorTables.floors = {{"Erdgeschoss", 1}, {"Obergeschoss", 1}};
    project.floorTables.buildingNames = {"Musterhaus"};

    project.Add(Garden());
    project.Add(Pool());
    project.Add(Storey(0.0f, kBrickWall, true, false), 1);
    project.Add(Storey(3.0f, kPlasterWall, false, true), 2);
    project.Add(Roof(), 2, R3E_FLOOR_KIND_ROOF);
    const D3DXMATRIX mast = Translation(7, -2, 0), hub = Translation(7, -2.15f, 6.3f);
    project.Add(WindWheelMast(), 0, 0, &mast);
    project.Add(WindWheelRotor(), 0, 0, &hub);

    project.AddSun(V(-0.5f, 0.55f, -0.67f), 0.95f, 0.38f);
    R3ELightSettings settings = {};
    settings.categoryLevel = 3;
    settings.setting2 = 0;     // light-buffer texels of 10 cm
    settings.setting3 = 1.0f;  // shadow renders fully opaque
    settings.switch1 = 0;      // no ambient occlusion
    settings.setting4 = 0.2f;
    settings.setting5 = 0.2f;
    settings.setting6 = 1.0f;
    settings.entriesPresent = 1;
    // The faces of the models the engine's constructor builds carry category 0, steered by the last
    // block: every face gets a light buffer of the default size, facing the best axis.
    settings.entries[5] = {1, uint32_t(-1), 0, 1, 0, 0};
    project.lightSettings = settings;

    project.SetStartView(V(-17, -21, 8.5f), V(0, 0, 3), 0.75f);
    project.AddViewpoint("Eingang", V(0, -17, 1.7f), V(0, -3, 1.9f), 9.0f);
    R3EViewpoint& garden = project.AddViewpoint("Blick \xFC" "ber den Garten", V(19, 15, 7), V(0, 0, 3), 18.0f);
    garden.extrasFlags = R3E_VIEWPOINT_ROOFS | R3E_VIEWPOINT_FLOORS;
    garden.roofs = 0;
    garden.floorMode = 0;
    for (uint32_t floor : {1u, 2u}) {
        R3EViewpoint& plan = project.AddViewpoint(floor == 1 ? "Grundriss Erdgeschoss" : "Grundriss Obergeschoss",
                                                  V(-5, -13, 3.0f * float(floor) + 15), V(0, 0, 3.0f * float(floor) - 3),
                                                  13.0f);
        plan.extrasFlags = R3E_VIEWPOINT_ROOFS | R3E_VIEWPOINT_FLOORS;
        plan.roofs = 1;
        plan.floorMode = 1;
        plan.floorIndex = floor;
    }

    project.environment = true;
    BackgroundDescStruct_TYP sky = {};
    sky.type = BACKGROUND_GRADIENT;
    sky.topColor = {0.18f, 0.38f, 0.74f, 1};
    sky.upperHorizonColor = {0.55f, 0.72f, 0.92f, 1};
    sky.lowerHorizonColor = {0.80f, 0.86f, 0.90f, 1};
    sky.bottomColor = {0.42f, 0.48f, 0.40f, 1};
    if (CreateBackground(&sky, &project.background) != S_OK)
        throw std::runtime_error("cannot make the sky");
    Material_* ground = GroundMaterial();
    const HRESULT grounded = BackgroundSetGroundMaterial(project.background, ground);
    ReleaseMaterial(&ground);
    if (grounded != S_OK)
        throw std::runtime_error("cannot lay the ground");
    const float haze[4] = {0.80f, 0.86f, 0.90f, 1};
    if (CreateFog(60.0f, 200.0f, haze, 0, &project.fog) != S_OK)
        throw std::runtime_error("cannot make the fog");
    project.lightFactor = 1.0f;
    project.modeWord = 0x20000;  // the project offers reflections
    project.reflectionMode = 1;  // mirror surfaces of the first category level
    project.mirrorThreshold = 0.4f;  // below the mirror surfaces' category value

    StageWingDesc hills;
    hills.imageName = kHills;
    hills.horizonFraction = 0.1f;
    StageWingPlacement placement;
    placement.Init(1);
    placement.fitMode = STAGEWING_STRETCH;
    placement.vertical.position = {0, STAGEWING_FRACTION, STAGEWING_AXIS_POINT};
    placement.vertical.anchor = {0, STAGEWING_FRACTION, STAGEWING_AXIS_POINT};
    placement.vertical.size = {0.12f, STAGEWING_FRACTION};
    tolmVisEx::ItvxStageWing* wing = CreateStageWing(hills, placement);
    if (!wing)
        throw std::runtime_error("cannot make the backdrop");
    wing->AddRef();  // a new wing starts without references
    project.stageWings.PushBack(wing);
}

void BuildPavilion(SampleProject& project)
{
    project.positionBits = kPositionBits;
    ModelBuilder model;
    model.Box(V(-3, -3, 0), V(3, 3, 0.15f), kTerrace);
    for (float x : {-2.5f, 2.2f})
        for (float y : {-2.5f, 2.2f})
            model.Box(V(x, y, 0.15f), V(x + 0.3f, y + 0.3f, 2.6f), kPlasterWall);
    model.Box(V(-3.2f, -3.2f, 2.6f), V(3.2f, 3.2f, 2.9f), kTimber, true);
    model.Face({V(-20, -20, 0), V(20, -20, 0), V(20, 20, 0), V(-20, 20, 0)}, kLawn);
    project.Add(model.Build());
    project.AddSun(V(0.4f, 0.6f, -0.7f), 0.9f, 0.4f);
    project.SetStartView(V(-8, -10, 4), V(0, 0, 1.2f), 0.9f);
    project.AddViewpoint("Unter dem Dach", V(0, -1, 1.6f), V(0, 5, 1.4f), 6.0f);

    project.environment = true;
    BackgroundDescStruct_TYP sky = {};
    sky.type = BACKGROUND_GRADIENT;
    sky.topColor = {0.95f, 0.62f, 0.35f, 1};
    sky.upperHorizonColor = {0.98f, 0.82f, 0.60f, 1};
    sky.lowerHorizonColor = {0.70f, 0.62f, 0.70f, 1};
    sky.bottomColor = {0.30f, 0.28f, 0.38f, 1};
    if (CreateBackground(&sky, &project.background) != S_OK)
        throw std::runtime_error("cannot make the evening sky");
}

}  // namespace samples
