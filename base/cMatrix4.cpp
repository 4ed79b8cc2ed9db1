/*
 * Builds transforms and projections for row vectors, where a point stands left of the matrix and
 * the left factor of a product applies first. The turning methods fill the plane of the turn in an
 * identity and multiply it onto the caller's matrix, so the side they choose decides whose axis is
 * used. Angles are in radians. InverseRigid relies on perpendicular unit rows; Inverse does the
 * full elimination for other matrices.
 */
#include "base/cMatrix4.h"

#include "base/cMatrix3.h"
#include "base/cVector3.h"

#include <cmath>
#include <cstring>

void cMatrix4::SetIdentity()
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof(m));
}

cMatrix4 cMatrix4::Multiply(const cMatrix4& a, const cMatrix4& b)
{
    // Built in a local, so a caller may assign the product to one of its own operands, as the
    // turning methods do.
    cMatrix4 r;
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            r.m[4 * row + col] = a.m[4 * row] * b.m[col] + a.m[4 * row + 1] * b.m[4 + col] +
                                 a.m[4 * row + 2] * b.m[8 + col] + a.m[4 * row + 3] * b.m[12 + col];
    return r;
}

void cMatrix4::RotateX(cMatrix4& m, float a)
{
    cMatrix4 r;
    float c = std::cos(a), s = std::sin(a);
    // A quarter turn makes row 1 (0, 0, 1): Y goes to Z.
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    m = Multiply(r, m);
}

void cMatrix4::RotateY(cMatrix4& m, float a)
{
    cMatrix4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    // The minus stands in row 0 here, unlike in the X and Z turns: a quarter turn takes Z to X and
    // X to -Z.
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    m = Multiply(r, m);
}

static cMatrix4 RotationZ(float a)
{
    cMatrix4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

void cMatrix4::RotateZ(cMatrix4& m, float a)
{
    m = Multiply(RotationZ(a), m);
}

void cMatrix4::PostRotateZ(cMatrix4& m, float a)
{
    m = Multiply(m, RotationZ(a));
}

// The product of the three turns written out, without any matrix multiplication. The translation
// and the fourth column are not written, so a position already in m survives, but a new matrix
// must be initialised first.
void cMatrix4::SetRotationXYZ(cMatrix4& m, float a, float b, float c)
{
    float ca = std::cos(a), sa = std::sin(a);
    float cb = std::cos(b), sb = std::sin(b);
    float cc = std::cos(c), sc = std::sin(c);
    m.m[0] = cb * cc;
    m.m[1] = cb * sc;
    m.m[2] = -sb;
    m.m[4] = sa * sb * cc - ca * sc;
    m.m[5] = sa * sb * sc + ca * cc;
    m.m[6] = sa * cb;
    m.m[8] = ca * sb * cc + sa * sc;
    m.m[9] = ca * sb * sc - sa * cc;
    m.m[10] = ca * cb;
}

cMatrix4 cMatrix4::FromRotationPosition(const cMatrix3& r, const cVector3& p)
{
    cMatrix4 result;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            result.m[4 * row + col] = r.m[3 * row + col];
    // The fourth column stays as the identity left it, which makes the result affine.
    result.m[12] = p.x;
    result.m[13] = p.y;
    result.m[14] = p.z;
    return result;
}

cMatrix4 cMatrix4::InverseRigid(const cMatrix4& m)
{
    cMatrix4 translate;
    translate.m[12] = -m.m[12];
    translate.m[13] = -m.m[13];
    translate.m[14] = -m.m[14];
    cMatrix4 transposed;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            transposed.m[4 * row + col] = m.m[4 * col + row];
    // The translation is undone first, then the turn. With a quarter turn about Z and the
    // translation (5, 0, 0), the point (1, 0, 0) goes to (5, 1, 0); subtracting gives (0, 1, 0),
    // and the transpose turns that back to (1, 0, 0).
    return MultiplyAffine(translate, transposed);
}

cMatrix4 cMatrix4::Inverse(const cMatrix4& source)
{
    float a[4][4];
    float r[4][4];
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
        {
            a[row][col] = source.m[4 * row + col];
            r[row][col] = row == col ? 1.0f : 0.0f;
        }
    // Both halves swap together, so r keeps recording exactly the row operations done on a.
    auto swapRows = [&](int i, int k)
    {
        for (int col = 0; col < 4; col++)
        {
            float t = a[i][col];
            a[i][col] = a[k][col];
            a[k][col] = t;
            t = r[i][col];
            r[i][col] = r[k][col];
            r[k][col] = t;
        }
    };
    for (int c = 0; c < 4; c++)
    {
        // The first pass, row == c, brings a non-zero element to the diagonal if any row from c
        // down has one.
        for (int row = c; row < 4; row++)
        {
            if (a[row][c] != 0.0f) continue;
            for (int k = row + 1; k < 4; k++)
                if (a[k][c] != 0.0f)
                {
                    swapRows(row, k);
                    break;
                }
        }
        // Copied, because the loop turns a[c][c] into 1 while later columns still need the old
        // value.
        float pivot = a[c][c];
        for (int col = 0; col < 4; col++)
        {
            a[c][col] /= pivot;
            r[c][col] /= pivot;
        }
        for (int row = 0; row < 4; row++)
        {
            // Copied for the same reason: a[row][c] becomes 0 partway through the subtraction.
            float f = a[row][c];
            if (row == c || f == 0.0f) continue;
            for (int col = 0; col < 4; col++)
            {
                a[row][col] -= f * a[c][col];
                r[row][col] -= f * r[c][col];
            }
        }
    }
    cMatrix4 result;
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            result.m[4 * row + col] = r[row][col];
    return result;
}

cMatrix4 cMatrix4::LookAt(const cVector3& a, const cVector3& b, const cVector3& up, float roll)
{
    cMatrix4 result;
    cVector3 z = a - b;
    z.Normalize();
    cVector3 u = up;
    u.Normalize();
    // up must not be parallel to a - b, since their cross product would then be zero and give x no
    // direction.
    cVector3 x = cVector3::Cross(u, z);
    x.Normalize();
    cVector3 y = cVector3::Cross(z, x);
    // x × z is -y, so the negated y keeps the three rows right-handed.
    const cVector3 rows[3] = {x, z, y * -1.0f};
    for (int row = 0; row < 3; row++)
    {
        result.m[4 * row] = rows[row].x;
        result.m[4 * row + 1] = rows[row].y;
        result.m[4 * row + 2] = rows[row].z;
    }
    result.m[12] = -cVector3::Dot(x, b);
    result.m[13] = -cVector3::Dot(y, b);
    result.m[14] = -cVector3::Dot(z, b);
    // Multiplied on once the translation is in place, so the roll turns m12 and m13 along with the
    // axes.
    PostRotateZ(result, -roll);
    return result;
}

bool cMatrix4::PerspectiveFov(float fovY, float aspect, float zNear, float zFar)
{
    if (std::fabs(zFar - zNear) < 0.01f) return false;
    float s = std::sin(fovY / 2);
    if (std::fabs(s) < 0.01f) return false;
    // The cotangent of half the angle: a field of 90 degrees gives 1, and a narrower one magnifies
    // more.
    float ct = std::cos(fovY / 2) / s;
    float q = zFar / (zFar - zNear);
    std::memset(m, 0, sizeof(m));
    m[0] = ct / aspect;
    m[5] = ct;
    m[10] = q;
    m[11] = 1.0f;
    // With m11 passing z on as w, depth runs from 0 to 1: for planes at 1 and 101, q is 1.01, so z
    // = 1 gives 0 and z = 101 gives 101 / 101 = 1.
    m[14] = -q * zNear;
    return true;
}

void cMatrix4::OrthoOffCenter(float l, float r, float b, float t, float zn, float zf)
{
    std::memset(m, 0, sizeof(m));
    // Each pair of bounds must differ. For l = 0 and r = 800 the scale is 0.0025 and m12 is -1, so
    // x = 0 lands on -1 and x = 800 on 1.
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    // The view looks along negative z: z = -zn gives depth 0 and z = -zf gives 1.
    m[10] = 1 / (zn - zf);
    m[12] = (l + r) / (l - r);
    m[13] = (t + b) / (b - t);
    m[14] = zn / (zn - zf);
    m[15] = 1.0f;
}
