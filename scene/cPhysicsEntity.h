// The rigid body: mass, inertia, linear and angular momentum, force and torque accumulators, damping,
// restitution, friction, the collision flags and the collision filter, integrated once per fixed step in
// Update. The geometry and the pair tests belong to the shapes derived from it; the contact search and
// response to cPhysicsWorld. Angular terms use J × r for the torque of an impulse and v + r × ω for the
// velocity of a point: the two go together and neither is changed alone.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix3.h"
#include "base/cMatrix4.h"
#include "scene/cBoundedObject.h"
#include "scene/cContact.h"

#include <bit>
#include <cstdint>

class cPhysicsEntity : public cBoundedObject
{
public:
    static const int PROPERTY_MASS = 23;
    static const int PROPERTY_LINEAR_MOMENTUM = 24;
    static const int PROPERTY_ANGULAR_MOMENTUM = 25;

    cPhysicsEntity();
    ~cPhysicsEntity() override; // leaves "PhysicsEntities"; the world and the hash are its owner's business

    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "PhysicsEntities"
    void SetPosition(const cVector3& p) override
    {
        position = p;
        cBoundedObject::SetPosition(p);
    }
    void SetPositionXYZ(float x, float y, float z) override
    {
        position = cVector3(x, y, z);
        cBoundedObject::SetPositionXYZ(x, y, z);
    }
    void Update(float step, float dt) override; // integrates over step, then the body's own update
    void Kill() override;                       // stops colliding, then killed and hidden

    virtual void ComputeInertia(); // the shapes know their inertia; the base logs and keeps it
    // fills contact and says whether it is a hit; the base hands the test to the other body when
    // tryReverse is set, so the contact then names the other body as A
    virtual bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse);

    // dynamics
    void SetMass(float m);
    float GetMass() const { return mass; }
    void SetLinearDamping(float k) { linearDamping = k; }
    float GetLinearDamping() const { return linearDamping; }
    void SetAngularDamping(float k) { angularDamping = k; }
    float GetAngularDamping() const { return angularDamping; }
    void AddForce(const cVector3& f) { motion.force = Add(motion.force, f); }
    void AddTorque(const cVector3& t) { motion.torque = Add(motion.torque, t); }
    void AddAcceleration(const cVector3& a) { AddForce(a * mass); } // F += m × a
    // and P = m × u
    void SetVelocity(const cVector3& u)
    {
        motion.velocity = u;
        motion.linearMomentum = u * mass;
    }
    // and L = w × inertia; no spin (+0 bits, a steering body's every step) takes the kept +0 × inertia
    void SetAngularVelocity(const cVector3& w)
    {
        angularVelocity = w;
        if ((std::bit_cast<uint32_t>(w.x) | std::bit_cast<uint32_t>(w.y) | std::bit_cast<uint32_t>(w.z)) == 0)
            motion.angularMomentum = restingMomentum;
        else
            motion.angularMomentum = w * inertia;
    }
    const cVector3& GetVelocity() const { return motion.velocity; }
    const cVector3& GetAngularVelocity() const { return angularVelocity; }
    cVector3 GetPointVelocity(const cVector3& r) const // r relative to the position
    {
        const cVector3 turn = cVector3::Cross(r, angularVelocity);
        return Add(motion.velocity, turn);
    }
    cVector3 PointVelocity(const cVector3& p) const; // p a world point
    void ApplyImpulse(const cVector3& j, const cVector3& r)
    {
        motion.linearMomentum = Add(motion.linearMomentum, j);
        motion.angularMomentum = Add(motion.angularMomentum, cVector3::Cross(j, r));
    }
    void ApplyImpulseAtPoint(const cVector3& j, const cVector3& p);
    const cVector3& GetLinearMomentum() const { return motion.linearMomentum; }
    void SetLinearMomentum(const cVector3& p) { motion.linearMomentum = p; }
    const cVector3& GetAngularMomentum() const { return motion.angularMomentum; }
    void SetAngularMomentum(const cVector3& l) { motion.angularMomentum = l; }
    const cVector3& GetForce() const { return motion.force; }
    const cVector3& GetTorque() const { return motion.torque; }
    const cVector3& GetBodyPosition() const { return position; }
    const cMatrix3& GetOrientation() const { return orientation; }
    void SetOrientation(const cMatrix3& r) { orientation = r; }
    const cMatrix4& GetInertia() const { return inertia; }
    const cMatrix4& GetInverseInertia() const { return inverseInertia; }
    const cMatrix4& GetResponseInverseInertia() const { return responseInverseInertia; }
    void SetResponseInverseInertia(const cMatrix4& m) { responseInverseInertia = m; }

    // material and flags
    float GetFriction() const { return friction; }
    void SetFriction(float mu) { friction = mu; }
    float GetRestitution() const { return restitution; }
    void SetRestitution(float e) { restitution = e; }
    bool IsMovable() const { return marks.movable; }
    void SetMovable(bool on) { marks.movable = on; }
    bool HasRotation() const { return marks.rotation; }
    void SetRotation(bool on) { marks.rotation = on; }
    bool Collides() const { return collides; }
    void SetCollides(bool b) { collides = b; }
    bool KeepsOwnContacts() const { return keepsOwnContacts; }
    void SetKeepsOwnContacts(bool on) { keepsOwnContacts = on; }
    bool CanBeHit() const { return canBeHit; }
    void SetCanBeHit(bool on) { canBeHit = on; }
    bool IsShapeDirty() const { return marks.shapeDirty; }
    void SetShapeDirty() { marks.shapeDirty = true; }
    bool IsInertiaDirty() const { return marks.inertiaDirty; }
    const cString& GetShapeName() const { return shapeName; }

    // the shape names the pair tests know, read once from the name whenever it is set
    enum eShape
    {
        SHAPE_OTHER,
        SHAPE_SPHERE,
        SHAPE_POINT,
        SHAPE_LINE,
        SHAPE_PLANE
    };
    eShape GetShape() const { return shape; }

    // the contacts found for this body by the last contact search, when it keeps its own
    cArray<cContact>& GetContacts() { return contacts; }
    const cArray<cContact>& GetContacts() const { return contacts; }

    // collision filter: an empty list lets this body collide with every body that can be hit
    bool CanCollideWith(const cPhysicsEntity* other) const
    {
        if (!collides || !other->canBeHit) return false;
        return !filtered || IsFilteredIn(other);
    }
    static bool CanCollide(const cPhysicsEntity* a, const cPhysicsEntity* b)
    {
        return b->CanCollideWith(a) || a->CanCollideWith(b);
    }
    void AddCollisionGroup(const cString& name);
    const cNamedList& GetCollisionGroups() const { return collisionGroups; }

protected:
    void SetShapeName(const cString& name);
    static cVector3 Add(const cVector3& a, const cVector3& b)
    {
        return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
    }
    // a test that answers no contact still names the two bodies
    bool NoContact(cContact& contact, cPhysicsEntity* other)
    {
        contact.hit = false;
        contact.a = this;
        contact.b = other;
        return false;
    }

    // the members a step reads for every body and every pair come last, side by side in as few cache
    // lines as they fit, and what a pair test reads (position, flags, shape) last of all, right before
    // what the shapes add; those read rarely come first
private:
    cString shapeName;
    // the inertia the inverse was last taken of: a reshaping that gives the same bits keeps the inverse
    cMatrix4 invertedInertia;
    bool inverseKnown;

protected:
    cMatrix3 orientation;
    // written by ComputeInertia, which only the step's reshaping calls, and restingMomentum with it: the
    // angular momentum of no angular velocity, +0 × inertia
    cMatrix4 inertia;
    cVector3 restingMomentum;
    cMatrix4 responseInverseInertia;
    cNamedList collisionGroups; // the interpreter's cGroup, not owned
    cArray<cContact> contacts;
    cMatrix4 inverseInertia; // written only by the step's reshaping, with restingSpin
    // the step's accumulators and momenta, in one block: all five are +0 for a body at rest; the block is
    // followed by more members, so each vector can be read four lanes wide
    struct cMotion
    {
        cVector3 force;
        cVector3 torque;
        cVector3 linearMomentum;
        cVector3 angularMomentum;
        cVector3 velocity;
    } motion;
    cVector3 angularVelocity;
    cVector3 restingSpin; // the angular velocity of no angular momentum: +0 × inverse inertia
    float linearDamping;
    float angularDamping;
    float friction;
    float restitution;
    float mass;
    cVector3 position; // followed by more members: the step reads it four lanes wide
    // the marks that take a step off its short path (the inertia or the shape to compute again, a body that
    // turns) are the first three bytes of one word, which the step tests at once
    struct cMarks
    {
        bool inertiaDirty;
        bool shapeDirty;
        bool rotation;
        bool movable;
    } marks;
    bool collides;
    bool keepsOwnContacts;
    bool canBeHit;

private:
    // the step's parts: inertia, inverse and bounds, called only when the shape or the inertia is dirty, and
    // the integration of a turning body
    [[gnu::noinline]] void Reshape();
    [[gnu::noinline]] void IntegrateTurning(float step);
    // the whole step, off the short path: of a body with marks or bounds of its own, and of a body without
    // rotation in full; each ends with the body's own update, as Update does
    [[gnu::noinline]] void UpdateMarked(float step, float dt);
    [[gnu::noinline]] void UpdateMoving(float step, float dt);
    void IntegrateMomentum(float step, __m128 steps);
    bool StaysAtRest(float step) const;
    // a member of one of the collision groups: the answer depends only on the two group lists, so the other
    // body keeps the last one it was given, with the filter that asked and the later stamp of the two
    // lists, and a change to either list gives a stamp above it
    bool IsFilteredIn(const cPhysicsEntity* other) const
    {
        const uint64_t own = collisionStamp, theirs = other->GetGroupsStamp();
        const uint64_t at = own > theirs ? own : theirs;
        if (other->filterAskedBy != this || other->filterAskedAt != at)
        {
            other->filterAskedBy = this;
            other->filterAskedAt = at;
            other->filterAnswer = FindInGroups(other);
        }
        return other->filterAnswer;
    }
    bool FindInGroups(const cPhysicsEntity* other) const
    {
        for (int i = 0, n = collisionGroups.GetCount(); i < n; i++)
            if (other->IsInGroup(static_cast<const cGroup*>(collisionGroups[i]))) return true;
        return false;
    }
    bool filtered; // collisionGroups is not empty
    eShape shape;
    uint64_t collisionStamp; // the groups stamp of the last change to collisionGroups
    mutable const cPhysicsEntity* filterAskedBy;
    mutable uint64_t filterAskedAt;
    mutable bool filterAnswer;
};
