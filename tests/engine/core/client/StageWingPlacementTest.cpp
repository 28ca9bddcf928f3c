#include "engine/core/client/StageWingDesc.h"
#include "engine/core/client/StageWingPlacement.h"

#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/core/client/RecordLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using tolmVisEx::persistence::CtvxLoader;
using tolmVisEx::persistence::ReadF32;
using tolmVisEx::persistence::ReadU32;

namespace {

// Looking along +y at a window of 4 x 3 units (a 4:3 window of 400 x 300 pixels).
ViewParamsStruct_TYP View43()
{
    ViewParamsStruct_TYP v;
    std::memset(&v, 0, sizeof v);
    v.eye = {0, -10, 0};
    v.lookAt = {0, 0, 0};
    v.up = {0, 0, 1};
    v.windowLeft = v.secondLeft = -2;
    v.windowRight = v.secondRight = 2;
    v.windowTop = v.secondTop = 1.5f;
    v.windowBottom = v.secondBottom = -1.5f;
    v.nearPlane = 1;
    v.farPlane = 100;
    return v;
}

const RECT kViewport = {0, 0, 400, 300};

struct Box {
    float min[2], max[2];
};

Box Rect(const StageWingPlacement& p, UINT w, UINT h, const ViewParamsStruct_TYP& v = View43())
{
    Box b = {{NAN, NAN}, {NAN, NAN}};
    EXPECT_TRUE(p.Compute(w, h, 0.5f, v, kViewport, b.min, b.max));
    return b;
}

StageWingPlacement Default()
{
    StageWingPlacement p;
    p.Init(1);
    return p;
}

class Replacer : public IP3DMatBlobReplaceName {
public:
    const char* ReplaceName(const char* name) override { return std::strcmp(name, "sky.jpg") == 0 ? "IMG1.JPG" : name; }
};

// A copy of exactly the blob's bytes, so that a read past them shows.
std::unique_ptr<uint8_t[]> Exact(const Bytes& bytes, size_t count)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[count ? count : 1]);
    std::memcpy(copy.get(), bytes.data(), count);
    return copy;
}

}  // namespace

TEST(StageWingPlacement, DefaultsCoverTheWindowCentred)
{
    const StageWingPlacement p = Default();
    EXPECT_EQ(p.layer, 1);
    EXPECT_EQ(p.fitMode, STAGEWING_COVER);
    EXPECT_EQ(p.vertical.secondEdgeAnchor.reference, STAGEWING_END);
    // A 2:1 picture in a 4:3 window covers it and is cropped left and right.
    Box b = Rect(p, 200, 100);
    EXPECT_FLOAT_EQ(b.min[0], -3);
    EXPECT_FLOAT_EQ(b.max[0], 3);
    EXPECT_FLOAT_EQ(b.min[1], -1.5f);
    EXPECT_FLOAT_EQ(b.max[1], 1.5f);

    // Fitted inside it shows whole, with bands above and below.
    StageWingPlacement inside = p;
    inside.fitMode = STAGEWING_FIT_INSIDE;
    b = Rect(inside, 200, 100);
    EXPECT_FLOAT_EQ(b.min[0], -2);
    EXPECT_FLOAT_EQ(b.max[0], 2);
    EXPECT_FLOAT_EQ(b.min[1], -1);
    EXPECT_FLOAT_EQ(b.max[1], 1);

    // The other modes: stretched, and one side following the other.
    const struct {
        int32_t mode;
        float width, height;
    } modes[] = {{STAGEWING_STRETCH, 4, 3}, {STAGEWING_WIDTH_FROM_HEIGHT, 6, 3}, {STAGEWING_HEIGHT_FROM_WIDTH, 4, 2},
                 {7, 4, 3}};
    for (const auto& m : modes) {
        StageWingPlacement q = p;
        q.fitMode = m.mode;
        b = Rect(q, 200, 100);
        EXPECT_FLOAT_EQ(b.max[0] - b.min[0], m.width) << m.mode;
        EXPECT_FLOAT_EQ(b.max[1] - b.min[1], m.height) << m.mode;
    }
}

TEST(StageWingPlacement, ValuesInFractionsPixelsAndAngles)
{
    // Over [-2, 2] with 400 pixels, the axis point at 0.5 and the eye 10 away.
    const struct {
        StageWingValue v;
        float expected;
    } values[] = {
        {{0.25f, STAGEWING_FRACTION, STAGEWING_START}, -1.0f},
        {{0.25f, STAGEWING_FRACTION, STAGEWING_END}, 3.0f},
        {{0.25f, STAGEWING_FRACTION, STAGEWING_MIDDLE}, 1.0f},
        {{0.25f, STAGEWING_FRACTION, 9}, 1.0f},
        {{0.25f, STAGEWING_FRACTION, STAGEWING_AXIS_POINT}, 1.5f},
        {{100, STAGEWING_PIXELS, STAGEWING_START}, -1.0f},
        {{-50, STAGEWING_PIXELS, STAGEWING_END}, 1.5f},
        {{0.1f, STAGEWING_ANGLE, STAGEWING_MIDDLE}, 10 * std::tan(0.1f)},
        {{0.1f, STAGEWING_ANGLE, STAGEWING_START}, 10 * std::tan(std::atan2(-2.0f, 10.0f) + 0.1f)},
    };
    for (const auto& c : values)
        EXPECT_NEAR(c.v.Evaluate(-2, 2, 0.5f, 400, 10), c.expected, 1e-5f) << c.v.value << " " << c.v.unit;

    const float g = std::atan2(1.0f, 10.0f);
    const struct {
        StageWingSize s;
        int32_t reference;
        float expected;
    } sizes[] = {
        {{0.5f, STAGEWING_FRACTION}, STAGEWING_START, 2.0f},
        {{100, STAGEWING_PIXELS}, STAGEWING_START, 1.0f},
        {{0.2f, STAGEWING_ANGLE}, STAGEWING_MIDDLE, 10 * (std::tan(g + 0.1f) - std::tan(g - 0.1f))},
        {{0.2f, STAGEWING_ANGLE}, STAGEWING_AXIS_POINT, 10 * (std::tan(g + 0.1f) - std::tan(g - 0.1f))},
        {{0.2f, STAGEWING_ANGLE}, STAGEWING_END, 10 * (std::tan(g) - std::tan(g - 0.2f))},
        {{0.2f, STAGEWING_ANGLE}, STAGEWING_START, 10 * (std::tan(g + 0.2f) - std::tan(g))},
    };
    for (const auto& c : sizes)
        EXPECT_NEAR(c.s.Evaluate(-2, 2, 400, 10, 1.0f, c.reference), c.expected, 1e-5f) << c.s.unit << " " << c.reference;

    // A picture 100 pixels wide whose right edge sits 20 pixels from the window's right edge.
    StageWingPlacement p = Default();
    p.fitMode = STAGEWING_STRETCH;
    p.horizontal.position = {-20, STAGEWING_PIXELS, STAGEWING_END};
    p.horizontal.anchor = {1, STAGEWING_FRACTION, STAGEWING_START};
    p.horizontal.size = {100, STAGEWING_PIXELS};
    Box b = Rect(p, 64, 64);
    EXPECT_FLOAT_EQ(b.max[0], 1.8f);
    EXPECT_FLOAT_EQ(b.min[0], 0.8f);
}

TEST(StageWingPlacement, TwoEdgeLayoutAndItsDegenerateCases)
{
    StageWingPlacement p = Default();
    p.fitMode = STAGEWING_STRETCH;
    p.horizontal.byPositionAndSize = 0;  // picture 0..1 from the window's left to its right edge
    Box b = Rect(p, 64, 64);
    EXPECT_FLOAT_EQ(b.min[0], -2);
    EXPECT_FLOAT_EQ(b.max[0], 2);

    // The picture's middle at the left edge and its right edge at the window's middle: the
    // picture runs from -4 to 0; swapped anchors give the extent in order all the same.
    p.horizontal.firstEdgeAnchor = {0.5f, STAGEWING_FRACTION, STAGEWING_START};
    p.horizontal.secondEdge = {0, STAGEWING_FRACTION, STAGEWING_MIDDLE};
    p.horizontal.secondEdgeAnchor = {1, STAGEWING_FRACTION, STAGEWING_START};
    b = Rect(p, 64, 64);
    EXPECT_FLOAT_EQ(b.min[0], -4);
    EXPECT_FLOAT_EQ(b.max[0], 0);
    std::swap(p.horizontal.firstEdgeAnchor, p.horizontal.secondEdgeAnchor);
    b = Rect(p, 64, 64);
    EXPECT_LT(b.min[0], b.max[0]);

    float lo[2], hi[2];
    StageWingPlacement same = p;
    same.horizontal.secondEdge = same.horizontal.firstEdge;
    EXPECT_FALSE(same.Compute(64, 64, 0.5f, View43(), kViewport, lo, hi));
    StageWingPlacement sameAnchor = p;
    sameAnchor.horizontal.secondEdgeAnchor = sameAnchor.horizontal.firstEdgeAnchor;
    EXPECT_FALSE(sameAnchor.Compute(64, 64, 0.5f, View43(), kViewport, lo, hi));
}

TEST(StageWingPlacement, HorizonAndTheVerticalAxisPoint)
{
    ViewParamsStruct_TYP v = View43();
    EXPECT_FLOAT_EQ(StageWingHorizon(v), 0);
    v.eye = {0, 0, 10};
    v.lookAt = {0, 10, 0};
    EXPECT_NEAR(StageWingHorizon(v), 10 * std::sqrt(2.0f), 1e-4f);
    v.lookAt = {0, 0, 0};
    v.up = {0, 1, 0};  // straight down: no horizon on the view plane
    EXPECT_FLOAT_EQ(StageWingHorizon(v), 0.00001f);

    // The picture's horizon (a quarter up from its bottom) on the view's horizon line.
    v = View43();
    v.eye = {0, -10, 1};  // the horizon 1 above the look-at point
    StageWingPlacement p = Default();
    p.fitMode = STAGEWING_STRETCH;
    p.vertical.position = {0, STAGEWING_FRACTION, STAGEWING_AXIS_POINT};
    p.vertical.anchor = {0, STAGEWING_FRACTION, STAGEWING_AXIS_POINT};
    p.vertical.size = {1, STAGEWING_FRACTION};
    float lo[2], hi[2];
    ASSERT_TRUE(p.Compute(64, 64, 0.25f, v, kViewport, lo, hi));
    const float horizon = StageWingHorizon(v);
    EXPECT_NEAR(lo[1] + 0.25f * (hi[1] - lo[1]), horizon, 1e-5f);
    EXPECT_FLOAT_EQ(hi[1] - lo[1], 3);
}

TEST(StageWingPlacement, ViewForDrawingAndTheCasesThatDrawNothing)
{
    ViewParamsStruct_TYP v = View43();
    v.parallel = 1;
    ASSERT_TRUE(Default().ComputeView(200, 100, 0.5f, v, kViewport));
    // The quad's -1..1 spans the wing's -3..3 x -1.5..1.5: the window is two thirds of it wide.
    EXPECT_FLOAT_EQ(v.windowLeft, -2.0f / 3);
    EXPECT_FLOAT_EQ(v.windowRight, 2.0f / 3);
    EXPECT_FLOAT_EQ(v.secondRight, 2.0f / 3);
    EXPECT_FLOAT_EQ(v.windowTop, 1);
    EXPECT_FLOAT_EQ(v.secondBottom, -1);
    EXPECT_EQ(v.eye.y, -1);
    EXPECT_EQ(v.lookAt.y, 0);
    EXPECT_EQ(v.up.z, 1);
    EXPECT_FLOAT_EQ(v.nearPlane, 0.9f);
    EXPECT_FLOAT_EQ(v.farPlane, 1.1f);
    EXPECT_EQ(v.parallel, 1);

    // Entirely beside, above or below the window: not drawn, and the view stays as it was. The
    // wing is 6 x 3 units; a sliver of it still shows.
    const struct {
        float x, y;
        bool drawn;
    } places[] = {{-1.25f, 0, false}, {1.25f, 0, false}, {0, 1, false}, {0, -1, false},
                  {-1.2f, 0, true},   {1.2f, 0, true},   {0, 0.9f, true}, {0, -0.9f, true}};
    for (const auto& place : places) {
        StageWingPlacement q = Default();
        q.horizontal.position = {place.x, STAGEWING_FRACTION, STAGEWING_MIDDLE};
        q.vertical.position = {place.y, STAGEWING_FRACTION, STAGEWING_MIDDLE};
        ViewParamsStruct_TYP w = View43();
        EXPECT_EQ(q.ComputeView(200, 100, 0.5f, w, kViewport), place.drawn) << place.x << "," << place.y;
        if (!place.drawn) {
            EXPECT_EQ(w.windowLeft, -2);
        }
    }

    // No picture size, no viewport, an eye on its look-at point, a size of zero.
    float lo[2], hi[2];
    const StageWingPlacement p = Default();
    EXPECT_FALSE(p.Compute(0, 100, 0.5f, View43(), kViewport, lo, hi));
    EXPECT_FALSE(p.Compute(100, 0, 0.5f, View43(), kViewport, lo, hi));
    EXPECT_FALSE(p.Compute(100, 100, 0.5f, View43(), RECT{0, 0, 0, 300}, lo, hi));
    ViewParamsStruct_TYP blind = View43();
    blind.eye = blind.lookAt;
    EXPECT_FALSE(p.Compute(100, 100, 0.5f, blind, kViewport, lo, hi));
    ViewParamsStruct_TYP flat = View43();
    flat.windowLeft = flat.windowRight;
    EXPECT_FALSE(p.Compute(100, 100, 0.5f, flat, kViewport, lo, hi));
    StageWingPlacement empty = Default();
    empty.vertical.size.value = 0;
    EXPECT_FALSE(empty.Compute(100, 100, 0.5f, View43(), kViewport, lo, hi));
}

TEST(StageWingPlacement, BlobLayoutAndReadingBack)
{
    StageWingPlacement p = Default();
    p.horizontal.position = {0.25f, STAGEWING_PIXELS, STAGEWING_END};
    p.vertical.byPositionAndSize = 0;
    p.vertical.secondEdgeAnchor = {0.75f, STAGEWING_ANGLE, STAGEWING_AXIS_POINT};
    p.fitMode = STAGEWING_FIT_INSIDE;
    p.layer = 0;
    Bytes blob = {0xAA};
    p.SaveToBlob(blob);
    ASSERT_EQ(blob.size(), 1u + 4 + 4 + 175);
    const uint8_t* b = blob.data() + 1;
    EXPECT_EQ(ReadU32(b), 1u);       // main record
    EXPECT_EQ(ReadU32(b + 4), 175u);  // its length
    const uint8_t* r = b + 8;
    EXPECT_EQ(ReadU32(r), 175u);
    EXPECT_EQ(ReadU32(r + 4), 175u);
    EXPECT_EQ(r[8], 1);
    EXPECT_FLOAT_EQ(ReadF32(r + 9), 0.25f);
    EXPECT_EQ(ReadU32(r + 13), 1u);
    EXPECT_EQ(ReadU32(r + 17), 2u);
    EXPECT_FLOAT_EQ(ReadF32(r + 9 + 24), 1.0f);  // horizontal size
    EXPECT_EQ(r[89], 0);
    EXPECT_FLOAT_EQ(ReadF32(r + 90 + 68), 0.75f);  // vertical second edge anchor: value, unit, reference
    EXPECT_EQ(ReadU32(r + 90 + 72), 2u);
    EXPECT_EQ(ReadU32(r + 90 + 76), 3u);
    EXPECT_EQ(ReadU32(r + 170), 3u);
    EXPECT_EQ(r[174], 0);

    StageWingPlacement back = Default();
    back.LoadFromBlob(blob.data() + 1, static_cast<uint32_t>(blob.size() - 1));
    EXPECT_EQ(back, p);

    // A main record that says this reader does not understand it, and every cut blob: nothing read.
    Bytes old(blob.begin() + 1, blob.end());
    old[8 + 4] = 174;
    StageWingPlacement kept = Default();
    kept.LoadFromBlob(old.data(), static_cast<uint32_t>(old.size()));
    EXPECT_EQ(kept, Default());
    const Bytes whole(blob.begin() + 1, blob.end());
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        auto copy = Exact(whole, cut);
        kept.LoadFromBlob(copy.get(), static_cast<uint32_t>(cut));
        ASSERT_EQ(kept, Default()) << cut;
    }
    Bytes zero = whole;
    zero[0] = 0;
    kept.LoadFromBlob(zero.data(), static_cast<uint32_t>(zero.size()));
    EXPECT_EQ(kept, Default());
    kept.LoadFromBlob(nullptr, 100);
    EXPECT_EQ(kept, Default());
}

TEST(StageWingDesc, BlobLayoutSharedNamesAndTheReplacer)
{
    StageWingDesc d;
    EXPECT_FLOAT_EQ(d.horizonFraction, 0.5f);
    EXPECT_FLOAT_EQ(d.color[3], 1);
    d.imageName = "sky.jpg";
    d.secondName = "IMG1.JPG";
    d.horizonFraction = 0.3f;
    d.color[1] = 0.25f;
    d.tint = 1;
    d.mirrorVertical = 1;
    Replacer replacer;
    Bytes blob;
    d.SaveToBlob(blob, &replacer);
    // The picture name, stored as mapped, equals the second name: one string record for both.
    ASSERT_EQ(blob.size(), 4u + (4 + 9) + (4 + 39));
    EXPECT_EQ(ReadU32(blob.data()), 2u);
    CtvxLoader loader(blob.data() + 4, static_cast<uint32_t>(blob.size() - 4));
    const uint8_t* r = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(loader.GetRecord(2, &r, &length));
    ASSERT_EQ(length, 39u);
    EXPECT_EQ(ReadU32(r), 39u);
    EXPECT_EQ(ReadU32(r + 4), 39u);
    EXPECT_EQ(ReadU32(r + 8), 1u);
    EXPECT_EQ(ReadU32(r + 12), 1u);
    EXPECT_FLOAT_EQ(ReadF32(r + 16), 0.3f);
    EXPECT_FLOAT_EQ(ReadF32(r + 24), 0.25f);
    EXPECT_EQ(r[36], 1);
    EXPECT_EQ(r[37], 0);
    EXPECT_EQ(r[38], 1);

    StageWingDesc back;
    back.LoadFromBlob(blob.data(), static_cast<uint32_t>(blob.size()));
    StageWingDesc expected = d;
    expected.imageName = "IMG1.JPG";
    EXPECT_EQ(back, expected);

    // Without a replacer the names differ; empty names are not stored and read back as the
    // descriptor's own.
    Bytes plain;
    d.SaveToBlob(plain, nullptr);
    back.LoadFromBlob(plain.data(), static_cast<uint32_t>(plain.size()));
    EXPECT_EQ(back, d);
    StageWingDesc unnamed;
    Bytes noNames;
    unnamed.SaveToBlob(noNames, nullptr);
    EXPECT_EQ(noNames.size(), 4u + 4 + 39);
    back.LoadFromBlob(noNames.data(), static_cast<uint32_t>(noNames.size()));
    EXPECT_EQ(back.imageName, "sky.jpg");
    EXPECT_EQ(back.horizonFraction, 0.5f);
}

TEST(StageWingDesc, DamagedBlobsLeaveItUnchanged)
{
    StageWingDesc d;
    d.imageName = "a.png";
    d.secondName = "b";
    d.horizonFraction = 0.9f;
    Bytes blob;
    d.SaveToBlob(blob, nullptr);
    const StageWingDesc before;
    for (size_t cut = 0; cut < blob.size(); ++cut) {
        auto copy = Exact(blob, cut);
        StageWingDesc back;
        back.LoadFromBlob(copy.get(), static_cast<uint32_t>(cut));
        ASSERT_EQ(back, before) << cut;
    }
    // A main record whose understood length is below 39, or that is itself shorter than 39.
    Bytes newer = blob;
    const size_t main = 4 + (4 + 6) + (4 + 2) + 4;
    newer[main + 4] = 38;
    StageWingDesc back;
    back.LoadFromBlob(newer.data(), static_cast<uint32_t>(newer.size()));
    EXPECT_EQ(back, before);
    Bytes shorter(blob.begin(), blob.end() - 1);
    shorter[main - 4] = 38;  // the record's own length word
    back.LoadFromBlob(shorter.data(), static_cast<uint32_t>(shorter.size()));
    EXPECT_EQ(back, before);
    // A name number past the last record keeps the name.
    Bytes wrongName = blob;
    wrongName[main + 8] = 9;
    back.imageName = "kept";
    back.LoadFromBlob(wrongName.data(), static_cast<uint32_t>(wrongName.size()));
    EXPECT_EQ(back.imageName, "kept");
    EXPECT_EQ(back.secondName, "b");
}
