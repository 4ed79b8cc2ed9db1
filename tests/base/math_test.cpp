// Vectors, matrices and boxes: the row-vector convention and the exact constructions.
#include "base/cBox.h"
#include "base/cMatrix3.h"
#include "base/cMatrix4.h"
#include "base/cRandom.h"
#include "base/cVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
const float kPi = 3.14159265358979f;

// Elements are stored row by row, so index 4 * row + col addresses one of them and 12 to 14 hold
// the translation.
void ExpectMatrix(const cMatrix4& m, const float (&expected)[16], float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m.m[i], expected[i], tolerance) << "element " << i;
}

void ExpectIdentity(const cMatrix4& m, float tolerance = 1e-5f)
{
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, tolerance);
}

void ExpectVector(const cVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// A rigid transform turned about three axes and shifted, so that few elements are 0 or 1 and a
// mixed-up index shows in the result.
cMatrix4 Sample()
{
    cMatrix4 m;
    cMatrix4::SetRotationXYZ(m, 0.3f, -1.1f, 2.0f);
    m.m[12] = 4;
    m.m[13] = -2;
    m.m[14] = 7;
    return m;
}
} // namespace

TEST(Vector, NormalizeAndLength)
{
    cVector3 zero;
    // A zero vector has no direction; it must stay zero instead of turning into not-a-numbers
    // through a division by its length.
    zero.Normalize();
    ExpectVector(zero, 0, 0, 0);
    cVector3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.Length(), 5);
    EXPECT_FLOAT_EQ(v.LengthSquared(), 25);
    v.Normalize();
    ExpectVector(v, 0.6f, 0, 0.8f);
    v.SetLength(10);
    ExpectVector(v, 6, 0, 8);
    // The differences are 1, 2 and 3, so the result is 1 + 4 + 9 = 14.
    EXPECT_FLOAT_EQ(cVector3(1, 2, 3).DistanceSquared(cVector3(2, 4, 6)), 14);
    EXPECT_TRUE(cVector3(-0.0f, 0, 0).IsZero());
    // Squaring 1e-30 underflows to 0 in a float, so IsZero has to look at the components and not
    // at the squared length.
    EXPECT_FALSE(cVector3(0, 1e-30f, 0).IsZero());
}

TEST(Matrix, PointTimesTranslation)
{
    cMatrix4 t;
    t.m[12] = 10;
    t.m[13] = 20;
    t.m[14] = 30;
    // The point is a row vector on the left of the matrix, which is why the translation sits in
    // the fourth row: 1 + 10, 2 + 20, 3 + 30.
    ExpectVector(cVector3(1, 2, 3) * t, 11, 22, 33);
    cVector3 p(1, 2, 3);
    p *= t;
    ExpectVector(p, 11, 22, 33);
}

TEST(Matrix, RotateZTurnsXIntoY)
{
    cMatrix4 m;
    cMatrix4::RotateZ(m, kPi / 2);
    // Row 0 is the image of the X axis, here (0, 1, 0), and row 1 that of the Y axis, here (-1, 0,
    // 0).
    ExpectMatrix(m, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ExpectVector(cVector3(1, 0, 0) * m, 0, 1, 0);
}

TEST(Matrix, ElementaryRotationsAreLeftHanded)
{
    cMatrix4 x, y;
    cMatrix4::RotateX(x, kPi / 2);
    // Read by rows, RotateX takes Y to Z and Z to -Y. RotateY below takes Z to X and X to -Z,
    // which continues the same cycle.
    ExpectMatrix(x, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
    cMatrix4::RotateY(y, kPi / 2);
    ExpectMatrix(y, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
}

TEST(Matrix, RotationsApplyBeforeOrAfter)
{
    // RotateZ turns about the object's own axis, so a translation stays where it was
    cMatrix4 m;
    m.m[12] = 5;
    cMatrix4::RotateZ(m, kPi / 2);
    EXPECT_NEAR(m.m[12], 5, 1e-5f);
    // PostRotateZ turns in the parent frame, the translation included
    cMatrix4 n;
    n.m[12] = 5;
    cMatrix4::PostRotateZ(n, kPi / 2);
    EXPECT_NEAR(n.m[12], 0, 1e-5f);
    // The position (5, 0) turned a quarter about the parent's origin lands on (0, 5).
    EXPECT_NEAR(n.m[13], 5, 1e-5f);
}

TEST(Matrix, SetRotationXYZIsTheProductAndKeepsTheRest)
{
    // Three different angles, one of them negative, make a swapped order or a wrong sign visible.
    float a = 0.4f, b = -0.7f, c = 1.3f;
    cMatrix4 m;
    // Odd values outside the upper 3 x 3 part reveal whether SetRotationXYZ writes there.
    m.m[3] = 9;
    m.m[12] = 1;
    m.m[15] = 2;
    cMatrix4::SetRotationXYZ(m, a, b, c);
    cMatrix4 product;
    // Each call multiplies its rotation in from the left, so the factors are applied in reverse:
    // Rz, then Ry x Rz, then the whole product.
    cMatrix4::RotateZ(product, c);
    cMatrix4::RotateY(product, b);
    cMatrix4::RotateX(product, a); // Rx × Ry × Rz
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            EXPECT_NEAR(m.m[4 * row + col], product.m[4 * row + col], 1e-5f);
    EXPECT_EQ(m.m[3], 9);
    EXPECT_EQ(m.m[12], 1);
    EXPECT_EQ(m.m[15], 2);
}

TEST(Matrix, PerspectiveFov)
{
    cMatrix4 m;
    m.m[7] = 42;
    EXPECT_FALSE(m.PerspectiveFov(kPi / 2, 1, 1, 1.005f));
    EXPECT_FALSE(m.PerspectiveFov(0.001f, 1, 1, 100));
    // A refused projection must leave the matrix as it was, both the marked element and the
    // identity's diagonal.
    EXPECT_EQ(m.m[7], 42);
    EXPECT_EQ(m.m[0], 1);
    ASSERT_TRUE(m.PerspectiveFov(kPi / 2, 1, 1, 101));
    // Half the angle is 45 degrees, whose cotangent is 1. The depth scale is 101 / (101 - 1) =
    // 1.01 and the offset -1 * 1.01; element 11 copies z into w for the divide.
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0});
}

TEST(Matrix, OrthoOffCenterHasTheRightHandedDepth)
{
    cMatrix4 m;
    m.OrthoOffCenter(0, 1200, 0, 900, 0, 1);
    // x = 0 maps to -1 and x = 1200 to 1200 * 2 / 1200 - 1 = 1. The depth scale is 1 / (0 - 1) =
    // -1, the opposite sign to PerspectiveFov.
    ExpectMatrix(m, {2.0f / 1200, 0, 0, 0, 0, 2.0f / 900, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1});
}

TEST(Matrix, InverseRigidUndoesTheTransform)
{
    cMatrix4 m;
    cMatrix4::RotateZ(m, 0.8f);
    m.m[12] = 3;
    m.m[13] = -4;
    m.m[14] = 12;
    // Negating the translation alone would not pass: the offset also has to be turned by the
    // inverse rotation.
    ExpectIdentity(cMatrix4::Multiply(cMatrix4::InverseRigid(m), m));
    ExpectIdentity(cMatrix4::Multiply(m, cMatrix4::InverseRigid(m)));
}

TEST(Matrix, GeneralInverse)
{
    cMatrix4 m = Sample();
    m.m[1] *= 2.5f; // no longer rigid
    // The wider tolerance leaves room for the rounding of a general inversion.
    ExpectIdentity(cMatrix4::Multiply(m, cMatrix4::Inverse(m)), 1e-4f);

    // m0 = 0: only the row exchange finds a pivot
    cMatrix4 permutation;
    const float p[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    std::copy(p, p + 16, permutation.m);
    cMatrix4 inverse = cMatrix4::Inverse(permutation);
    ExpectIdentity(cMatrix4::Multiply(permutation, inverse));
    // The inverse of a permutation is its transpose, so the expected rows are the columns of p.
    ExpectMatrix(inverse, {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
}

TEST(Matrix, SingularInverseIsNotFinite)
{
    cMatrix4 singular;
    singular.m[5] = 0;
    // Inverse has no failure result. A matrix without an inverse shows only in infinities or
    // not-a-numbers, so a caller who cannot rule one out must test the elements.
    cMatrix4 inverse = cMatrix4::Inverse(singular);
    bool anyNonFinite = false;
    for (float e : inverse.m)
        anyNonFinite = anyNonFinite || !std::isfinite(e);
    EXPECT_TRUE(anyNonFinite);
}

TEST(Matrix, MultiplyAffineMatchesTheFullProduct)
{
    cMatrix4 a = Sample(), b;
    cMatrix4::RotateX(b, 1.2f);
    b.m[13] = 6;
    cMatrix4 full = cMatrix4::Multiply(a, b), affine = cMatrix4::MultiplyAffine(a, b);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(affine.m[i], full.m[i], 1e-5f);
    // only the affine parts are read
    a.m[3] = 5;
    // The full product would put 5 * 1 = 5 here; the affine one takes the last column as 0, 0, 0,
    // 1 whatever the inputs hold.
    EXPECT_EQ(cMatrix4::MultiplyAffine(a, b).m[3], 0);
}

TEST(Matrix, MultiplyAffineRoundsEveryElementAsItsSumInOrder)
{
    // each element is exactly ((a0 b0 + a1 b1) + a2 b2) (+ b3 in the translation row), also for signed zeros,
    // infinities, not-a-numbers, subnormals and values whose products round or overflow
    const float specials[] = {0.0f,     -0.0f, 1.0f, -1.0f,       1e-40f,   -3e-39f,   3.4e38f,
                              -3.4e38f, 1e20f, 0.1f, 1.0f / 3.0f, INFINITY, -INFINITY, NAN};
    const int count = sizeof specials / sizeof specials[0];
    // The fixed seed makes a reported trial number repeatable.
    cRandom random(7);
    for (int trial = 0; trial < 400; trial++)
    {
        cMatrix4 a, b;
        for (int i = 0; i < 16; i++)
        {
            // The first 200 trials use special values only; later ones mix them with ordinary
            // numbers. The fourth columns get such values too, although the result must ignore
            // them.
            bool special = trial < 200 || random.IntBelow(4) == 0;
            a.m[i] = special ? specials[random.IntBelow(count)] : random.FloatRange(-100, 100);
            b.m[i] = special ? specials[random.IntBelow(count)] : random.FloatRange(-100, 100);
        }
        cMatrix4 r = cMatrix4::MultiplyAffine(a, b);
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++)
            {
                // Storing the volatile sum after each step keeps the additions in this order and
                // rounds each partial sum to float. Order matters: 3.4e38 + 3.4e38 - 3.4e38
                // overflows to infinity, while 3.4e38 - 3.4e38 + 3.4e38 does not.
                volatile float sum = a.m[4 * row] * b.m[col];
                sum = sum + a.m[4 * row + 1] * b.m[4 + col];
                sum = sum + a.m[4 * row + 2] * b.m[8 + col];
                if (row == 3) sum = sum + b.m[12 + col];
                float expected = col < 3 ? float(sum) : (row == 3 ? 1.0f : 0.0f);
                float got = r.m[4 * row + col];
                // The bits are compared because a not-a-number never equals itself and -0 equals
                // +0, so == would reject one match and miss the other difference.
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                    << "trial " << trial << " element " << 4 * row + col << ": " << got << " against "
                    << expected;
            }
    }
}

TEST(Matrix, LookAt)
{
    // looking from b towards a along +X with Z up
    cVector3 a(10, 0, 0), b(0, 0, 0), up(0, 0, 1);
    cMatrix4 m = cMatrix4::LookAt(a, b, up, 0);
    cVector3 z(1, 0, 0);                 // normalize(a - b)
    cVector3 x = cVector3::Cross(up, z); // (0, 1, 0)
    cVector3 y = cVector3::Cross(z, x);  // (0, 0, 1)
    // The second and third rows are z and -y, not y and z. With these axes the rows come to (0, 1,
    // 0), (1, 0, 0) and (0, 0, -1).
    ExpectMatrix(m, {x.x, x.y, x.z, 0, z.x, z.y, z.z, 0, -y.x, -y.y, -y.z, 0, 0, 0, 0, 1});
    // the local Y axis points from b towards a
    ExpectVector(cVector3(0, 1, 0) * m, 1, 0, 0);

    cVector3 eye(1, 2, 3);
    cMatrix4 moved = cMatrix4::LookAt(cVector3(5, 2, 3), eye, up, 0);
    // The view direction is still +X, as (5, 2, 3) - (1, 2, 3) = (4, 0, 0). The translation
    // therefore becomes (-2, -3, -1), in the order x, y, z and without the exchange seen in the
    // rotation rows.
    EXPECT_NEAR(moved.m[12], -cVector3::Dot(cVector3(0, 1, 0), eye), 1e-5f);
    EXPECT_NEAR(moved.m[13], -cVector3::Dot(cVector3(0, 0, 1), eye), 1e-5f);
    EXPECT_NEAR(moved.m[14], -cVector3::Dot(cVector3(1, 0, 0), eye), 1e-5f);

    cMatrix4 rolled = cMatrix4::LookAt(a, b, up, 0.5f);
    cMatrix4 expected = m;
    // The roll is applied after the view transform and with the opposite sign.
    cMatrix4::PostRotateZ(expected, -0.5f);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(rolled.m[i], expected.m[i], 1e-6f);
}

TEST(Matrix, FromRotationPosition)
{
    // The real part comes first and the angle is halved in a quaternion, so 0.4 here matches a
    // turn of 0.8 about Z.
    cMatrix3 r = cMatrix3::FromQuaternion(std::cos(0.4f), 0, 0, std::sin(0.4f));
    cMatrix4 m = cMatrix4::FromRotationPosition(r, cVector3(1, 2, 3));
    cMatrix4 expected;
    cMatrix4::RotateZ(expected, 0.8f);
    expected.m[12] = 1;
    expected.m[13] = 2;
    expected.m[14] = 3;
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m.m[i], expected.m[i], 1e-5f);
}

TEST(Matrix3, FromQuaternion)
{
    cMatrix3 identity = cMatrix3::FromQuaternion(1, 0, 0, 0);
    const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        EXPECT_FLOAT_EQ(identity.m[i], one[i]);
    cMatrix3 unit = cMatrix3::FromQuaternion(0.5f, 0.5f, -0.5f, 0.5f);
    // Three times the unit quaternion describes the same rotation, so FromQuaternion has to cancel
    // the length itself.
    cMatrix3 scaled = cMatrix3::FromQuaternion(1.5f, 1.5f, -1.5f, 1.5f);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(unit.m[i], scaled.m[i], 1e-6f);
}

TEST(Matrix3, Orthonormalize)
{
    cMatrix3 m;
    // Row 0 keeps its direction. Row 1 loses its 0.3 along X and becomes (0, 3, 0), row 2 loses
    // its 0.5 along Y and becomes (0, 0, 7); scaled to length 1 they form the identity. Starting
    // from another row would leave a tilt.
    const float skewed[9] = {2, 0, 0, 0.3f, 3, 0, 0, 0.5f, 7};
    std::copy(skewed, skewed + 9, m.m);
    m.Orthonormalize();
    const float expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;
}

TEST(Box, TouchingBoxesAreNotDisjoint)
{
    cBox unit(cVector3(0, 0, 0), cVector3(1, 1, 1));
    // The two boxes share just the corner (1, 1, 1), and that counts as overlapping.
    cBox touching(cVector3(1, 1, 1), cVector3(2, 2, 2));
    // A gap on one axis is enough: y and z overlap here, and only x leaves 0.01 between the boxes.
    cBox apart(cVector3(1.01f, 0, 0), cVector3(2, 2, 2));
    EXPECT_FALSE(cBox::IsDisjoint(unit, touching));
    EXPECT_TRUE(cBox::Overlaps(unit, touching));
    EXPECT_TRUE(cBox::IsDisjoint(unit, apart));
    EXPECT_TRUE(cBox::IsDisjoint(apart, unit));

    // The constructor keeps the corners as given and does not sort them, so a size can be
    // negative: -1 - 2 = -3.
    cBox reversed(cVector3(2, 0, 0), cVector3(-1, 3, 1));
    EXPECT_EQ(reversed.min.x, 2);
    EXPECT_FLOAT_EQ(reversed.SizeX(), -3);
    EXPECT_FLOAT_EQ(reversed.SizeY(), 3);
    EXPECT_EQ(cBox().GetMax().x, 0);
}
