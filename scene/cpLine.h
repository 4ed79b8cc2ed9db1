// A segment from the body's position to an end point in world coordinates (the mouse ray). Its boxes
// span the two ends and change only when the shape is dirty, as after SetEnd, at the next integration.
// It meets spheres along the segment and planes along the whole line through it.
#pragma once

#include "scene/cPhysicsEntity.h"

#include <cstring>

class cpLine : public cPhysicsEntity
{
public:
    cpLine();

    void UpdateBounds() override;          // nothing: the boxes follow SetEnd only
    void ComputeBoundingSphere() override; // the segment's length
    void ComputeBoundingBox() override;    // local and world box both span start and end
    void ComputeInertia() override;        // identity
    bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse) override;

    const cVector3& GetEnd() const { return end; }
    void SetEnd(const cVector3& p);
    // the unit vector from start to end (zero for a segment of no length) and the segment's length
    const cVector3& GetDirection(float* lengthOut = nullptr) const
    {
        // the same ends to the bit give the same answer, whatever they hold
        if (!directionKnown || std::memcmp(&directionFrom, &position, sizeof position) != 0 ||
            std::memcmp(&directionTo, &end, sizeof end) != 0)
            FindDirection();
        if (lengthOut) *lengthOut = length;
        return direction;
    }

protected:
    cVector3 end;

private:
    void FindDirection() const;
    // GetDirection's answer, kept for the ends it was found from: every pair test of a step asks it
    mutable cVector3 directionFrom;
    mutable cVector3 directionTo;
    mutable cVector3 direction;
    mutable float length;
    mutable bool directionKnown;
};
