// A 3×3 rotation matrix whose rows are the images of the X, Y and Z axes (physics orientations).
// The default matrix is the identity.
#pragma once

class cMatrix3
{
public:
    cMatrix3();

    void Orthonormalize(); // row0, then row2 = row0 × row1, then row1 = row2 × row0, each normalised
    static cMatrix3 FromQuaternion(float w, float x, float y, float z); // need not be of unit length

    float m[9]; // m[3 × row + column]
};
