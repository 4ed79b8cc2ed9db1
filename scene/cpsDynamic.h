// The particle kind that moves: a motion record per slot (spin, velocity, age, lifetime) beside the base's
// slots, and an Animate that ages, turns and moves the live particles and lets them die of age. Emitters
// and fields write and read the motion records; the appearance over life is the derived kinds' business.
#pragma once

#include "scene/cParticleSystem.h"
#include "scene/cpeField.h"

struct cDynamicParticle
{
    float spin;        // radians per second
    cVector3 velocity; // units per second
    float age;         // seconds since emission
    float lifetime;    // seconds; 0 or less never dies of age
};

class cpsDynamic : public cParticleSystem
{
public:
    cpsDynamic();
    ~cpsDynamic() override;

    void Animate(float dt) override;
    void SetParticleCount(uint16_t n) override;
    void ResetParticles(uint16_t first, uint16_t last) override;
    cpsDynamic* AsDynamic() override { return this; }

    int AddParticle(const cParticle& particle, const cDynamicParticle& record); // the slot, -1 when none
    void SetSpin(float spin) { motionTemplate.spin = spin; }
    void SetLifetime(float lifetime) { motionTemplate.lifetime = lifetime; }

    cArray<cDynamicParticle>& GetMotion()
    {
        Settle();
        return motion;
    }
    cDynamicParticle* GetMotionToWrite() // as GetSlotsToWrite
    {
        Settle(kSettleMotion);
        return motion.GetData();
    }
    // a field's push on every live slot: a kind whose own pass takes it keeps it for the next Animate,
    // where it is done before the slots move; whatever reads or writes the slots or motion records first
    // (the accessors, a reset, a new count, another push) finds it done
    bool TakesPushInPass() const { return pushInPass; }
    void TakePush(const cFieldPush& push)
    {
        Settle(kSettleMotion);
        pendingPush = push;
        unsettled |= kSettleMotion;
    }
    cDynamicParticle& GetMotionTemplate() { return motionTemplate; }
    int GetMotionCount() const // slots that have a motion record
    {
        return particles.GetCount() < motion.GetCount() ? particles.GetCount() : motion.GetCount();
    }

protected:
    // one live particle's ageing, turning and motion over dt; it dies when past a positive lifetime
    static void Advance(cParticle& p, cDynamicParticle& m, float dt)
    {
        m.age += dt;
        if (m.lifetime <= 0 || m.age <= m.lifetime)
        {
            if (m.spin != 0) p.rotation += m.spin * dt;
            if (!m.velocity.IsZero())
            {
                p.position.x += m.velocity.x * dt;
                p.position.y += m.velocity.y * dt;
                p.position.z += m.velocity.z * dt;
            }
        }
        else
            p.alive = false;
    }

    void SettleSlots(unsigned parts) override; // the pending push, done over the system as a field does

    cArray<cDynamicParticle> motion; // one record per slot
    cDynamicParticle motionTemplate;
    cFieldPush pendingPush = {cVector3(0, 0, 0), cVector3(0, 0, 0), 0, false}; // while kSettleMotion is set
    bool pushInPass = false; // set by a kind whose Animate takes pendingPush (and clears kSettleMotion)
};
