/*
 * Produces rotations with perpendicular unit rows, from a quaternion or from the first two rows of
 * an existing matrix.
 */
#include "base/cMatrix3.h"

#include "base/cVector3.h"

cMatrix3::cMatrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

void cMatrix3::Orthonormalize()
{
    cVector3 row0(m[0], m[1], m[2]);
    cVector3 row1(m[3], m[4], m[5]);
    row0.Normalize();
    // The old third row is never read. Row 0 keeps its direction, and row 1 gives up whatever part
    // of it was not perpendicular.
    cVector3 row2 = cVector3::Cross(row0, row1);
    row2.Normalize();
    row1 = cVector3::Cross(row2, row0);
    row1.Normalize();
    const cVector3* rows[3] = {&row0, &row1, &row2};
    for (int r = 0; r < 3; r++)
    {
        m[3 * r] = rows[r]->x;
        m[3 * r + 1] = rows[r]->y;
        m[3 * r + 2] = rows[r]->z;
    }
}

cMatrix3 cMatrix3::FromQuaternion(float w, float x, float y, float z)
{
    // Dividing by the squared length replaces normalising: w = z = 1 gives s = 1 and row 0 = (0,
    // 1, 0), a quarter turn from X to Y. The four must not all be 0.
    float s = 2.0f / (w * w + x * x + y * y + z * z);
    cMatrix3 r;
    r.m[0] = 1 - s * (y * y + z * z);
    r.m[1] = s * (x * y + w * z);
    r.m[2] = s * (x * z - w * y);
    r.m[3] = s * (x * y - w * z);
    r.m[4] = 1 - s * (x * x + z * z);
    r.m[5] = s * (y * z + w * x);
    r.m[6] = s * (x * z + w * y);
    r.m[7] = s * (y * z - w * x);
    r.m[8] = 1 - s * (x * x + y * y);
    return r;
}
