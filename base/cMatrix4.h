// A 4×4 matrix in the row-vector convention of Direct3D 9: element m[4 × row + column], rows 0-2 the
// images of the local axes, translation in m12-m14, and A × B applies A first. The default is the identity.
#pragma once

class cMatrix3;
class cVector3;

class cMatrix4
{
public:
    cMatrix4();
    static cMatrix4 Identity() { return cMatrix4(); }
    void SetIdentity();

    static cMatrix4 Multiply(const cMatrix4& a, const cMatrix4& b);       // full product
    static cMatrix4 MultiplyAffine(const cMatrix4& a, const cMatrix4& b); // 3×3 parts and translations only
    static void RotateX(cMatrix4& m, float a); // m = Rx(a) × m: about the object's own axis
    static void RotateY(cMatrix4& m, float a);
    static void RotateZ(cMatrix4& m, float a);
    static void PostRotateZ(cMatrix4& m, float a); // m = m × Rz(a): about the parent's Z axis
    static void SetRotationXYZ(cMatrix4& m, float a, float b,
                               float c); // the 3×3 part only: Rx(a) × Ry(b) × Rz(c)
    static cMatrix4 FromRotationPosition(const cMatrix3& r, const cVector3& p);
    static cMatrix4 InverseRigid(const cMatrix4& m); // rotation plus translation only
    static cMatrix4 Inverse(const cMatrix4& m); // Gauss-Jordan; a singular matrix gives non-finite elements
    static cMatrix4 LookAt(const cVector3& a, const cVector3& b, const cVector3& up,
                           float roll); // local Y from b towards a

    bool PerspectiveFov(float fovY, float aspect, float zNear,
                        float zFar); // left-handed; false leaves the matrix
    void OrthoOffCenter(float l, float r, float b, float t, float zn, float zf); // right-handed depth term

    cMatrix4 operator*(const cMatrix4& b) const { return Multiply(*this, b); }

    float m[16];
};
