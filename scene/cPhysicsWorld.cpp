#include "scene/cPhysicsWorld.h"

#include "scene/cPhysicsLanes.h"
#include "scene/cpLine.h"
#include "scene/cpSphere.h"

#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace
{
using namespace cPhysicsLanes;

const int kPassAhead = 3;    // bodies between the one the pass is at and the one whose lines it asks for
const int kResolveAhead = 2; // the same for the contacts of the response
// below these counts the bodies' lines are still at hand from the last step, and asking costs more than
// it saves
const int kPassAheadFrom = 512;
const int kResolveAheadFrom = 512;

// 1 / m of a body that moves by momentum; a movable body of mass 0 cannot be pushed by an impulse
float InverseMass(bool movable, float m)
{
    if (!movable) return 0.0f;
    return m == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / m;
}

// the angular part t · ((I⁻¹(r × t)) × r) of the effective mass along t of a body that turns (movable and
// with rotation on); 0 for any other
float AngularTerm(bool turns, const cPhysicsEntity* body, const cVector3& r, const cVector3& t)
{
    if (!turns) return 0.0f;
    cVector3 turned = cVector3::Cross(r, t) * body->GetResponseInverseInertia();
    return cVector3::Dot(t, cVector3::Cross(turned, r));
}

// the lines of a body that the step's pass over the bodies reads, asked for ahead of its turn: with many
// bodies they are no longer at hand from the last step, and the pass does little else with each
void PrefetchForPass(const cPhysicsEntity* body)
{
    // the world box and, after it, the hash's record of the body, which its update reads and writes
    const char* box = reinterpret_cast<const char*>(&body->GetWorldBox());
    for (int line = 0; line < 4; line++)
        __builtin_prefetch(box + 64 * line, 1);
    __builtin_prefetch(&body->GetContacts(), 1);
    __builtin_prefetch(&body->GetBodyPosition()); // and the flags before it
}

__m128 PointVelocity(const cPhysicsEntity* body, __m128 r) // cPhysicsEntity::GetPointVelocity
{
    return Add(Load(body->GetVelocity()), Cross(r, Load(body->GetAngularVelocity())));
}

// cPhysicsEntity::ApplyImpulse of friction, then of normal, both at r
void ApplyImpulses(cPhysicsEntity* body, __m128 friction, __m128 normal, __m128 r)
{
    __m128 linear = Load(body->GetLinearMomentum());
    __m128 angular = Load(body->GetAngularMomentum());
    linear = Add(Add(linear, friction), normal);
    angular = Add(Add(angular, Cross(friction, r)), Cross(normal, r));
    body->SetLinearMomentum(Vector(linear));
    body->SetAngularMomentum(Vector(angular));
}

bool AllFinite(__m128 u, __m128 v, __m128 w) // the first three lanes of each: x · 0 is NaN only for them
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(u, zero), _mm_mul_ps(v, zero)), _mm_mul_ps(w, zero));
    return (_mm_movemask_ps(_mm_cmpunord_ps(sum, sum)) & 7) == 0;
}

// whether a body's momenta, velocity and angular velocity are all +0, as at rest
bool IsStill(const cPhysicsEntity* body)
{
    // each vector is followed by more members, so it can be read four lanes wide; the fourth is left out
    __m128 all = _mm_loadu_ps(&body->GetLinearMomentum().x);
    all = _mm_or_ps(all, _mm_loadu_ps(&body->GetAngularMomentum().x));
    all = _mm_or_ps(all, _mm_loadu_ps(&body->GetVelocity().x));
    all = _mm_or_ps(all, _mm_loadu_ps(&body->GetAngularVelocity().x));
    const __m128i zeros = _mm_cmpeq_epi32(_mm_castps_si128(all), _mm_setzero_si128());
    return (_mm_movemask_ps(_mm_castsi128_ps(zeros)) & 7) == 7;
}

// whether the impulses of a contact between two still bodies are zeros, of whichever signs, that leave
// their momenta at +0: so where nothing turns (both effective masses are the masses), the masses are not
// NaN, e is finite and the normal and arms are finite. Then the relative velocity is +0, vn and vt are
// zeros (not below 0, not NaN), t is 0, jt, jn and with them jf are zeros (mu · jn never rises above a
// zero), and so are friction t · jf, normal n · jn and their crosses with the arms: +0 plus a zero is +0
bool GivesOnlyZeros(bool turns, float masses, float e, __m128 n, __m128 rA, __m128 rB)
{
    if (turns || std::isnan(masses) || !std::isfinite(e)) return false;
    return AllFinite(n, rA, rB);
}

// a->Collide(contact, b, true), made here for the pairs that fill a garden, sphere against sphere and line
// against sphere: both tests are final, so this is the very test the call would make
[[gnu::always_inline]] inline bool PairTest(cPhysicsEntity* a, cPhysicsEntity* b, cContact& contact)
{
    if (b->GetShape() == cPhysicsEntity::SHAPE_SPHERE)
    {
        if (a->GetShape() == cPhysicsEntity::SHAPE_SPHERE)
            return static_cast<cpSphere*>(a)->CollideSphere(contact, static_cast<cpSphere*>(b));
        if (a->GetShape() == cPhysicsEntity::SHAPE_LINE)
            return static_cast<cpLine*>(a)->CollideSphere(contact, static_cast<cpSphere*>(b));
    }
    return a->Collide(contact, b, true);
}

// an impulse of 0 where the bodies have no effective mass along the direction at all
float ImpulseMagnitude(float numerator, float k)
{
    return k == 0.0f ? 0.0f : numerator / k;
}
} // namespace

cPhysicsWorld::cPhysicsWorld()
    : namesCheckedAt(~uint64_t(0)), bodiesChanged(0), staticsListedAt(~uint64_t(0)), rowsMapped(false)
{
}

cPhysicsWorld::~cPhysicsWorld()
{
    contacts.Clear();
    hash.Clear();
    bodies.RemoveAll();
}

void cPhysicsWorld::AddBody(cPhysicsEntity* body)
{
    if (!bodies.Contains(body)) bodies.InsertByName(body);
    bodiesChanged++;
    body->ComputeBoundingBox();
    if (!body->IsStatic()) hash.AddObject(body);
}

void cPhysicsWorld::RemoveBody(cPhysicsEntity* body)
{
    bodies.RemoveIdentical(body);
    bodiesChanged++;
    if (!body->IsStatic()) hash.RemoveObject(body);
}

void cPhysicsWorld::Clear()
{
    for (int i = 0; i < bodies.GetCount(); i++)
        if (!GetBody(i)->IsStatic()) hash.RemoveObject(GetBody(i));
    bodies.RemoveAll();
    bodiesChanged++;
    hash.Clear();
}

bool cPhysicsWorld::KeepBodiesInNameOrder()
{
    // one pass over the names: whether the list is still in order, and whether a moving body's name is
    // no longer the one the hash lists it by
    int count = bodies.GetCount();
    bool ordered = true;
    bool renamed = false;
    for (int i = 0; i < count; i++)
    {
        const cPhysicsEntity* body = GetBody(i);
        if (ordered && i > 0) ordered = cNamedList::Compare(bodies[i - 1]->GetName(), body->GetName()) <= 0;
        if (!renamed && !body->IsStatic()) renamed = cHashSpace::IsRenamed(body);
    }
    if (ordered) return renamed;
    cArray<cSearchable*> all;
    for (int i = 0; i < count; i++)
        all.Add(bodies[i]);
    bodies.RemoveAll();
    for (int i = 0; i < count; i++)
        bodies.InsertByName(all[i]);
    all.Clear();
    bodiesChanged++;
    return true;
}

void cPhysicsWorld::Step()
{
    // the bodies joined the list and the hash by their names then: while no name changed anywhere since
    // the last look, neither can be out of order
    uint64_t names = cSearchable::GetNameChanges();
    if (names != namesCheckedAt)
    {
        namesCheckedAt = names;
        if (KeepBodiesInNameOrder())
            for (int i = 0; i < bodies.GetCount(); i++)
                if (!GetBody(i)->IsStatic()) hash.FollowRename(GetBody(i));
    }
    Search(true);
    ResolveContacts();
}

void cPhysicsWorld::FindContacts()
{
    Search(false);
}

void cPhysicsWorld::ListStatics()
{
    if (staticsListedAt != bodiesChanged)
    {
        staticsListedAt = bodiesChanged;
        staticBodies.SetCount(0);
        for (int i = 0; i < bodies.GetCount(); i++)
            if (GetBody(i)->IsStatic()) staticBodies.Add(i);
    }
    statics.SetCount(0);
    for (int s = 0; s < staticBodies.GetCount(); s++)
        if (GetBody(staticBodies[s])->Collides()) statics.Add(staticBodies[s]);
}

void cPhysicsWorld::Search(bool updateHash)
{
    const int count = bodies.GetCount();
    ListStatics();
    const int staticCount = statics.GetCount();

    // one pass over the bodies, so that each is read once while its lines are at hand: its place in the
    // hash brought up to date, its own contacts emptied, and its tests against the static bodies made,
    // whose hits wait, in body order, for their static body's turn
    staticHits.SetCount(0);
    cContact k;
    const int passAheadTo = count >= kPassAheadFrom ? count - kPassAhead : 0;
    for (int j = 0; j < count; j++)
    {
        if (j < passAheadTo) PrefetchForPass(GetBody(j + kPassAhead));
        cPhysicsEntity* b = GetBody(j);
        const bool isStatic = b->IsStatic();
        if (updateHash && !isStatic) hash.UpdateObject(b);
        b->GetContacts().SetCount(0);
        if (staticCount == 0 || !b->Collides()) continue;
        for (int s = 0; s < staticCount; s++)
        {
            cPhysicsEntity* a = GetBody(statics[s]);
            if (isStatic && !cBoundedObject::ComesBefore(b, a)) continue;
            if (!cPhysicsEntity::CanCollide(a, b)) continue;
            if (!PairTest(a, b, k)) continue;
            staticHits.Add(cStaticHit{s, j, k});
        }
    }
    rowsMapped = false;

    // the overlapping neighbours of each body, in the order of its neighbour list: what a walk over the
    // list would find, from the hash's grid of the boxes; the walk where a box is not finite or inside out
    // a step's hash update above kept every row's box already
    if (!updateHash) hash.RefreshRows();
    bool swept = hash.FindOverlappingNeighbours(overlaps);
    // by static body, keeping the body order within each
    staticStarts.SetCount(statics.GetCount() + 1);
    for (int s = 0; s <= statics.GetCount(); s++)
        staticStarts[s] = 0;
    for (int h = 0; h < staticHits.GetCount(); h++)
        staticStarts[staticHits[h].slot + 1]++;
    for (int s = 1; s <= statics.GetCount(); s++)
        staticStarts[s] += staticStarts[s - 1];
    staticFill = staticStarts;
    sortedHits.SetCount(staticHits.GetCount());
    for (int h = 0; h < staticHits.GetCount(); h++)
        sortedHits[staticFill[staticHits[h].slot]++] = staticHits[h];

    if (swept)
    {
        // every pairing tested as the hash gave it: only the order of the hits is seen, so only the hits
        // are put in list order of the later body, then by the earlier one's place in its list (no two
        // pairings of one body share that place): each body's hits in a list by rank, and a mark for each
        // body with hits
        const int overlapCount = overlaps.GetCount();
        if (overlapCount == 0 && staticCount == 0) return;
        PrepareHitLists(count, overlapCount);
        cContact* found = overlapCount > 0 ? &hitContacts[0] : nullptr;
        int32_t* ranks = overlapCount > 0 ? &hitRanks[0] : nullptr;
        int32_t* nextHit = overlapCount > 0 ? &hitNext[0] : nullptr;
        int32_t* firstHit = count > 0 ? &firstHits[0] : nullptr;
        uint64_t* marks = count > 0 ? &hitMarks[0] : nullptr;
        const cHashSpace::cOverlap* overlap = overlapCount > 0 ? &overlaps[0] : nullptr;
        const int mapped = bodyOfRow.GetCount();
        int hits = 0;
        for (int o = 0; o < overlapCount; o++)
        {
            const uint32_t row = static_cast<uint32_t>(overlap[o].laterRow);
            int32_t body = row < static_cast<uint32_t>(mapped) ? bodyOfRow[row] : -1;
            if (body < 0 || body >= count || bodies[body] != overlap[o].later)
                body = BodyOfRow(overlap[o].laterRow, overlap[o].later);
            if (body < 0) continue;
            cPhysicsEntity* a = GetBody(body);
            cPhysicsEntity* b = static_cast<cPhysicsEntity*>(overlap[o].earlier);
            if (!a->Collides() || !b->Collides() || !cPhysicsEntity::CanCollide(a, b)) continue;
            if (!PairTest(a, b, found[hits])) continue;
            const int32_t rank = overlap[o].rank;
            int32_t* link = &firstHit[body];
            while (*link >= 0 && ranks[*link] <= rank)
                link = &nextHit[*link];
            ranks[hits] = rank;
            nextHit[hits] = *link;
            *link = hits++;
            marks[body >> 6] |= uint64_t(1) << (body & 63);
        }

        // the marked bodies and the static bodies, merged in list order; the lists and marks are left
        // empty for the next search
        int nextStatic = 0;
        const int words = (count + 63) / 64;
        for (int w = 0; w < words; w++)
        {
            for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
            {
                const int body = w * 64 + std::countr_zero(bits);
                while (nextStatic < staticCount && statics[nextStatic] < body)
                    KeepStaticHits(nextStatic++);
                for (int32_t h = firstHit[body]; h >= 0; h = nextHit[h])
                    Keep(found[h].a, found[h].b, found[h]);
                firstHit[body] = -1;
            }
            marks[w] = 0;
        }
        while (nextStatic < staticCount)
            KeepStaticHits(nextStatic++);
        return;
    }
    int nextStatic = 0; // the static body whose turn comes next
    for (int i = 0; i < count; i++)
    {
        cPhysicsEntity* a = GetBody(i);
        if (!a->Collides()) continue;
        if (a->IsStatic())
        {
            KeepStaticHits(nextStatic++);
            continue;
        }
        const cBox boxA = a->GetWorldBox();
        const int neighbours = a->GetNeighbourCount();
        for (int j = 0; j < neighbours; j++)
        {
            cPhysicsEntity* b = static_cast<cPhysicsEntity*>(a->GetNeighbour(j));
            if (!cBoundedObject::ComesBefore(b, a) || cBox::IsDisjointNoBranch(boxA, b->GetWorldBox()))
                continue;
            if (!b->Collides()) continue;
            if (!cPhysicsEntity::CanCollide(a, b)) continue;
            if (!PairTest(a, b, k)) continue;
            Keep(a, b, k);
        }
    }
}

void cPhysicsWorld::PrepareHitLists(int bodyCount, int overlapCount)
{
    // room for a hit of every overlap; the lists' heads and the marks stay empty between searches
    hitContacts.SetCount(overlapCount);
    hitRanks.SetCount(overlapCount);
    hitNext.SetCount(overlapCount);
    if (firstHits.GetCount() < bodyCount)
    {
        const int from = firstHits.GetCount();
        firstHits.SetCount(bodyCount);
        for (int i = from; i < bodyCount; i++)
            firstHits[i] = -1;
    }
    const int words = (bodyCount + 63) / 64;
    if (hitMarks.GetCount() < words)
    {
        const int from = hitMarks.GetCount();
        hitMarks.SetCount(words);
        for (int w = from; w < words; w++)
            hitMarks[w] = 0;
    }
}

int32_t cPhysicsWorld::BodyOfRow(int32_t row, const cBoundedObject* object)
{
    // the map from the last step holds while no body came, went or moved in the list and no row changed
    // hands; a row that answers another object is made anew, once a search
    for (;;)
    {
        if (row >= 0 && row < bodyOfRow.GetCount())
        {
            int32_t j = bodyOfRow[row];
            if (j >= 0 && j < bodies.GetCount() && bodies[j] == object) return j;
        }
        if (rowsMapped) return -1;
        rowsMapped = true;
        bodyOfRow.SetCount(hash.GetRowCount());
        for (int r = 0; r < bodyOfRow.GetCount(); r++)
            bodyOfRow[r] = -1;
        for (int j = 0; j < bodies.GetCount(); j++)
        {
            int32_t r = hash.GetRowOf(GetBody(j));
            if (r >= 0 && r < bodyOfRow.GetCount()) bodyOfRow[r] = j;
        }
    }
}

void cPhysicsWorld::KeepStaticHits(int slot)
{
    cPhysicsEntity* a = GetBody(statics[slot]);
    for (int h = staticStarts[slot]; h < staticStarts[slot + 1]; h++)
    {
        const cContact& hit = sortedHits[h].contact;
        cPhysicsEntity* b = GetBody(sortedHits[h].body);
        if (a->KeepsOwnContacts()) a->GetContacts().Add(hit);
        if (b->KeepsOwnContacts()) b->GetContacts().Add(hit);
        contacts.Add(hit);
    }
}

void cPhysicsWorld::Keep(cPhysicsEntity* a, cPhysicsEntity* b, const cContact& k)
{
    bool own = false;
    if (a->KeepsOwnContacts())
    {
        a->GetContacts().Add(k);
        own = true;
    }
    if (b->KeepsOwnContacts())
    {
        b->GetContacts().Add(k);
        own = true;
    }
    if (!own) contacts.Add(k);
}

void cPhysicsWorld::ResolveContacts()
{
    const int aheadTo = contacts.GetCount() >= kResolveAheadFrom ? contacts.GetCount() - kResolveAhead : 0;
    const __m128 zero = _mm_setzero_ps();
    for (int c = 0; c < contacts.GetCount(); c++)
    {
        if (c < aheadTo)
        {
            // the next bodies' lines, which come in no order: velocities, momenta, position and flags
            const cContact& later = contacts[c + kResolveAhead];
            for (const cPhysicsEntity* body : {later.a, later.b})
            {
                __builtin_prefetch(&body->GetVelocity(), 1);
                __builtin_prefetch(&body->GetBodyPosition(), 1);
            }
        }
        const cContact& k = contacts[c];
        cPhysicsEntity* a = k.a;
        cPhysicsEntity* b = k.b;

        bool canA = a->CanCollideWith(b);
        bool canB = b->CanCollideWith(a);
        if (!canA && !canB) continue;

        const bool movableA = a->IsMovable(), movableB = b->IsMovable();
        const bool turnsA = movableA && a->HasRotation(), turnsB = movableB && b->HasRotation();
        const __m128 n = Load(k.normal);
        const __m128 rA = Sub(Load(k.point), Load(a->GetBodyPosition()));
        const __m128 rB = Sub(Load(k.point), Load(b->GetBodyPosition()));
        const float e = 1.0f - (1.0f - a->GetRestitution()) * (1.0f - b->GetRestitution());
        const float iA = InverseMass(movableA, a->GetMass());
        const float iB = InverseMass(movableB, b->GetMass());
        const float masses = iA + iB;
        if (!GivesOnlyZeros(turnsA || turnsB, masses, e, n, rA, rB) || !IsStill(a) || !IsStill(b))
        {
            const __m128 vA = movableA ? PointVelocity(a, rA) : zero;
            const __m128 vB = movableB ? PointVelocity(b, rB) : zero;
            const __m128 vrel = Sub(vA, vB);
            const __m128 vnLanes = Dot(vrel, n);
            const float vn = _mm_cvtss_f32(vnLanes);
            if (vn < 0.0f || std::isnan(vn)) continue;

            const float mu = a->GetFriction() * b->GetFriction();
            __m128 t = Sub(vrel, Mul(n, Broadcast(vnLanes)));
            const __m128 vtLanes = _mm_sqrt_ss(Dot(t, t));
            const float vt = _mm_cvtss_f32(vtLanes);
            t = vt != 0.0f ? _mm_div_ps(t, Broadcast(vtLanes)) : zero;

            float kt, kn;
            if (turnsA || turnsB)
            {
                const cVector3 r3A = Vector(rA), r3B = Vector(rB), t3 = Vector(t), n3 = k.normal;
                kt = masses + AngularTerm(turnsA, a, r3A, t3) + AngularTerm(turnsB, b, r3B, t3);
                kn = masses + AngularTerm(turnsA, a, r3A, n3) + AngularTerm(turnsB, b, r3B, n3);
            }
            else
                // leaving out the angular terms of 0 could change only the sign of a zero, which divides
                // alike
                kt = kn = masses;
            float jt = ImpulseMagnitude(-vt, kt);
            float jn = ImpulseMagnitude(-(1.0f + e) * vn, kn);
            float limit = mu * jn;
            float jf = limit > jt ? limit : jt;

            // the friction impulse, then the normal one; a contact's two bodies are never one body, so
            // each takes its two in a row
            const __m128 friction = Mul(t, _mm_set1_ps(jf));
            const __m128 normal = Mul(n, _mm_set1_ps(jn));
            if (canA) ApplyImpulses(a, friction, normal, rA);
            if (canB) ApplyImpulses(b, Negate(friction), Negate(normal), rB);
        }

        float depth = std::fabs(k.depth);
        if (canA && canB)
        {
            const __m128 half = Mul(n, _mm_set1_ps(depth / 2.0f));
            a->SetPosition(Vector(Sub(Load(a->GetBodyPosition()), half)));
            b->SetPosition(Vector(Add(Load(b->GetBodyPosition()), half)));
        }
        else if (canA)
            a->SetPosition(Vector(Sub(Load(a->GetBodyPosition()), Mul(n, _mm_set1_ps(depth)))));
        else
            b->SetPosition(Vector(Add(Load(b->GetBodyPosition()), Mul(n, _mm_set1_ps(depth)))));
    }
    contacts.SetCount(0);
}
