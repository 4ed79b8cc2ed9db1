// A segment from the body's position to an end point in world coordinates (the mouse ray). Its boxes
// span the two ends and change only when the shape is dirty, as after SetEnd, at the next integration.
// It meets spheres along the segment and planes along the whole line through it.
#pragma once

#include "scene/cPhysicsEntity.h"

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

protected:
    cVector3 end;
};
