// Matrices and regions.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;

namespace {

// The point is passed by value because TransformPoints overwrites its input, so the caller's point
// stays as it was.
PointF apply(const Matrix& m, PointF p)
{
    m.TransformPoints(&p, 1);
    return p;
}

}  // namespace

TEST(Matrix, OrderOfOperations)
{
    Matrix m;
    EXPECT_TRUE(m.IsIdentity());
    m.Translate(10, 0);
    m.Scale(2, 3);  // prepended: scale first, then move
    // (1, 1) scales to (2, 3), then moves to (12, 3).
    PointF p = apply(m, PointF(1, 1));
    EXPECT_FLOAT_EQ(p.X, 12);
    EXPECT_FLOAT_EQ(p.Y, 3);

    Matrix a;
    a.Translate(10, 0);
    a.Scale(2, 3, MatrixOrderAppend);  // move first, then scale
    // (1, 1) moves to (11, 1), then scales to (22, 3).
    p = apply(a, PointF(1, 1));
    EXPECT_FLOAT_EQ(p.X, 22);
    EXPECT_FLOAT_EQ(p.Y, 3);

    // Quarter turns are exact: (1, 0) turns clockwise to (0, 1) on a y-down surface.
    Matrix r;
    r.Rotate(90);
    REAL e[6];
    r.GetElements(e);
    // Compared with plain equality on purpose: a cosine of 90 degrees computed in floating point
    // would leave a tiny value instead of 0.
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 1);
    EXPECT_EQ(e[2], -1);
    EXPECT_EQ(e[3], 0);
    // Appended, so it acts on the result of the quarter turn: (1, 0) goes to (0, 1), and half a
    // turn about (5, 5) takes that to (10, 9).
    r.RotateAt(180, PointF(5, 5), MatrixOrderAppend);
    p = apply(r, PointF(1, 0));
    EXPECT_FLOAT_EQ(p.X, 10);
    EXPECT_FLOAT_EQ(p.Y, 9);

    Matrix product(1, 0, 0, 1, 5, 5);
    // Appending puts the other matrix last: (0, 0) moves to (5, 5), then to (15, 5), and scales to
    // (30, 15).
    product.Multiply(&a, MatrixOrderAppend);
    p = apply(product, PointF(0, 0));
    EXPECT_FLOAT_EQ(p.X, 30);
    EXPECT_FLOAT_EQ(p.Y, 15);
}

TEST(Matrix, InversionAndPoints)
{
    Matrix m(2, 1, -1, 3, 4, 5);
    Matrix inverse(2, 1, -1, 3, 4, 5);
    ASSERT_EQ(inverse.Invert(), Ok);
    // The determinant is 2 * 3 - 1 * (-1) = 7, so an inverse exists. The point (7, -2) goes to
    // (20, 6) and back, with a tolerance for rounding.
    PointF p = apply(inverse, apply(m, PointF(7, -2)));
    EXPECT_NEAR(p.X, 7, 1e-4);
    EXPECT_NEAR(p.Y, -2, 1e-4);

    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse, and the failure stays readable
    // through GetLastStatus.
    Matrix singular(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(singular.IsInvertible());
    EXPECT_EQ(singular.Invert(), InvalidParameter);
    EXPECT_EQ(singular.GetLastStatus(), InvalidParameter);

    Point q(3, 4);
    m.TransformPoints(&q, 1);
    // x is 2 * 3 - 1 * 4 + 4 = 6 and y is 1 * 3 + 3 * 4 + 5 = 20.
    EXPECT_EQ(q.X, 6);
    EXPECT_EQ(q.Y, 20);
    PointF v(1, 0);
    // Vectors skip the translation: (1, 0) becomes (2, 1), where a point would become (6, 6).
    m.TransformVectors(&v, 1);
    EXPECT_FLOAT_EQ(v.X, 2);
    EXPECT_FLOAT_EQ(v.Y, 1);
    std::unique_ptr<Matrix> copy(m.Clone());
    EXPECT_TRUE(copy->Equals(&m));
}

TEST(Region, CombinationsAnswerForEveryPoint)
{
    // The squares overlap from 5 to 10, so four probes cover every case: (2, 2) is in a only, (12,
    // 12) in b only, (7, 7) in both and (20, 1) in neither.
    const RectF a(0, 0, 10, 10), b(5, 5, 10, 10);
    struct Case {
        CombineMode mode;
        bool inA, inB, inBoth, outside;
    };
    const Case cases[] = {
        {CombineModeIntersect, false, false, true, false}, {CombineModeUnion, true, true, true, false},
        {CombineModeXor, true, true, false, false},        {CombineModeExclude, true, false, false, false},
        {CombineModeComplement, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Region r(a);
        switch (c.mode) {
        case CombineModeIntersect: r.Intersect(b); break;
        case CombineModeUnion: r.Union(b); break;
        case CombineModeXor: r.Xor(b); break;
        case CombineModeExclude: r.Exclude(b); break;
        // Complement keeps the part of b outside a, the mirror image of Exclude, which keeps the
        // part of a outside b.
        default: r.Complement(b); break;
        }
        EXPECT_EQ(r.IsVisible(2.0f, 2.0f), c.inA);
        EXPECT_EQ(r.IsVisible(12.0f, 12.0f), c.inB);
        EXPECT_EQ(r.IsVisible(7.0f, 7.0f), c.inBoth);
        EXPECT_EQ(r.IsVisible(20.0f, 1.0f), c.outside);
    }
}

TEST(Region, BoundsEmptinessAndInfinity)
{
    Bitmap bitmap(1, 1);
    Graphics g(&bitmap);
    Region infinite;
    EXPECT_TRUE(infinite.IsInfinite(&g));
    RectF bounds;
    infinite.GetBounds(&bounds, &g);
    // These are -2^22 and 2^23, which a float holds exactly, so the comparison needs no tolerance.
    EXPECT_TRUE(bounds.Equals(RectF(-4194304.0f, -4194304.0f, 8388608.0f, 8388608.0f)));

    Region r(RectF(0.5f, 1, 10, 4));
    r.Union(RectF(20, 0, 5, 5));
    r.GetBounds(&bounds, &g);
    // The box spans both rectangles and the gap between them: x from 0.5 to 25 and y from 0 to 5.
    EXPECT_TRUE(bounds.Equals(RectF(0.5f, 0, 24.5f, 5)));
    EXPECT_FALSE(r.IsEmpty(&g));
    EXPECT_FALSE(r.IsInfinite(&g));

    Region gone(Rect(0, 0, 4, 4));
    gone.Exclude(Rect(0, 0, 4, 4));
    EXPECT_TRUE(gone.IsEmpty(&g));
    gone.GetBounds(&bounds, &g);
    EXPECT_TRUE(bounds.IsEmptyArea());

    // Moved and turned.
    Region moved(Rect(0, 0, 4, 2));
    moved.Translate(10, 10);
    EXPECT_TRUE(moved.IsVisible(13, 11));
    Matrix quarter;
    quarter.Rotate(90);
    moved.Transform(&quarter);
    // The quarter turn maps (x, y) to (-y, x), so the area x 10 to 14, y 10 to 12 becomes x -12 to
    // -10, y 10 to 14. This probe came from (13.5, 11.5).
    EXPECT_TRUE(moved.IsVisible(-11.5f, 13.5f));
    moved.GetBounds(&bounds, &g);
    EXPECT_TRUE(bounds.Equals(RectF(-12, 10, 2, 4))) << bounds.X << "," << bounds.Y << " " << bounds.Width << "x" << bounds.Height;

    Matrix turn;
    turn.Rotate(30);
    Region slanted(RectF(0, 0, 10, 10));
    slanted.Transform(&turn);
    // Turned back by 30 degrees, (0, 5) is about (2.5, 4.3), inside the square. (9.5, 0.5) turns
    // back to about (8.5, -4.3), outside it, although the unturned square contained that point.
    EXPECT_TRUE(slanted.IsVisible(0.0f, 5.0f));
    EXPECT_FALSE(slanted.IsVisible(9.5f, 0.5f));
    std::unique_ptr<Region> copy(slanted.Clone());
    EXPECT_TRUE(copy->IsVisible(0.0f, 5.0f));
}
