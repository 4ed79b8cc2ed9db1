// A flat polygon of concentric rings around its origin: a centre colour, then per ring a radius step, a
// twist and a ring colour, so that colours blend outwards. The rings are regular polygons or follow a
// profile of one point per side. The setters do not rebuild: the caller builds when it is done.
#pragma once

#include "base/cArray.h"
#include "base/cVector3.h"
#include "render/cModel.h"

#include <cstdint>

class cRadialPoly : public cModel
{
public:
    struct Segment
    {
        float radiusStep; // added to the ring radius
        float angleStep;  // radians, added to the ring rotation
        uint32_t ringColor;
    };

    cRadialPoly();
    ~cRadialPoly() override;

    void Build() override;

    void SetColor(uint32_t argb) { color = argb; }
    uint32_t GetColor() const { return color; }
    void SetSides(int n);
    int GetSides() const { return sides; }
    void SetSegment(int i, const cVector3& record); // z carries the colour's bits
    void SetSegmentXYZ(int i, float radiusStep, float angleStep, uint32_t ringColor);
    int GetSegmentCount() const { return segments.GetCount(); }
    void ResetProfile();
    void SetProfilePoint(int i, float px, float py, float pz); // turns the profile on; i below the sides
    bool IsProfileUsed() const { return useProfile; }

private:
    int sides;
    bool useProfile;
    uint32_t color; // the centre's
    cArray<Segment> segments;
    cArray<cVector3> profile; // one point per side, in units of the ring radius
};
