#include "scene/cPhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const int kPassAhead = 3;    // bodies between the one the pass is at and the one whose lines it asks for
const int kResolveAhead = 2; // the same for the contacts of the response
// below these counts the bodies' lines are still at hand from the last step, and asking costs more than
// it saves
const int kPassAheadFrom = 512;
const int kResolveAheadFrom = 512;

cVector3 Add(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

cVector3 Negate(const cVector3& a)
{
    return cVector3(-a.x, -a.y, -a.z);
}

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
            if (!a->Collide(k, b, true)) continue;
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
        // by later body in one counting pass, then, within each body's few, by the earlier one's place in
        // its list: no two pairings of one body share that place
        pairings.SetCount(overlaps.GetCount());
        pairingCounts.SetCount(count + 1);
        for (int i = 0; i <= count; i++)
            pairingCounts[i] = 0;
        int paired = 0;
        for (int o = 0; o < overlaps.GetCount(); o++)
        {
            const cHashSpace::cOverlap& overlap = overlaps[o];
            const uint32_t row = static_cast<uint32_t>(overlap.laterRow);
            int32_t body = row < static_cast<uint32_t>(bodyOfRow.GetCount()) ? bodyOfRow[row] : -1;
            if (body < 0 || body >= count || bodies[body] != overlap.later)
                body = BodyOfRow(overlap.laterRow, overlap.later);
            if (body < 0) continue;
            pairings[paired++] = cPairing{body, overlap.rank, static_cast<cPhysicsEntity*>(overlap.earlier)};
            pairingCounts[body + 1]++;
        }
        for (int i = 1; i <= count; i++)
            pairingCounts[i] += pairingCounts[i - 1];
        sortedPairings.SetCount(paired);
        for (int i = 0; i < paired; i++)
            sortedPairings[pairingCounts[pairings[i].body]++] = pairings[i];
        // no two pairings of one body share a rank, so any sort gives the one order: a short insertion for
        // the few pairings most bodies have, a full sort for a body with many (a long ray)
        for (int start = 0; start < paired;)
        {
            int end = start + 1;
            while (end < paired && sortedPairings[end].body == sortedPairings[start].body)
                end++;
            cPairing* run = &sortedPairings[start];
            const int n = end - start;
            if (n > 8)
                std::sort(run, run + n, [](const cPairing& x, const cPairing& y) { return x.rank < y.rank; });
            else
                for (int i = 1; i < n; i++)
                {
                    const cPairing p = run[i];
                    int j = i;
                    for (; j > 0 && run[j - 1].rank > p.rank; j--)
                        run[j] = run[j - 1];
                    run[j] = p;
                }
            start = end;
        }

        // the bodies with pairings and the static bodies, merged in list order: no other body has a test
        // to make, and a static body is never in the hash, so never paired
        const cArray<cPairing>& sorted = sortedPairings;
        const int pairs = sorted.GetCount();
        int next = 0, nextStatic = 0;
        while (next < pairs || nextStatic < staticCount)
        {
            if (nextStatic < staticCount && (next == pairs || statics[nextStatic] < sorted[next].body))
            {
                KeepStaticHits(nextStatic++);
                continue;
            }
            const int i = sorted[next].body;
            cPhysicsEntity* a = GetBody(i);
            const bool collides = a->Collides();
            for (; next < pairs && sorted[next].body == i; next++)
            {
                cPhysicsEntity* b = sorted[next].earlier;
                if (!collides || !b->Collides() || !cPhysicsEntity::CanCollide(a, b)) continue;
                if (!a->Collide(k, b, true)) continue;
                Keep(a, b, k);
            }
        }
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
            if (!a->Collide(k, b, true)) continue;
            Keep(a, b, k);
        }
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
        const cVector3& n = k.normal;

        float mu = a->GetFriction() * b->GetFriction();
        float e = 1.0f - (1.0f - a->GetRestitution()) * (1.0f - b->GetRestitution());
        bool canA = a->CanCollideWith(b);
        bool canB = b->CanCollideWith(a);
        if (!canA && !canB) continue;

        const bool movableA = a->IsMovable(), movableB = b->IsMovable();
        const bool turnsA = movableA && a->HasRotation(), turnsB = movableB && b->HasRotation();
        cVector3 rA = k.point - a->GetBodyPosition();
        cVector3 rB = k.point - b->GetBodyPosition();
        cVector3 vA = movableA ? a->GetPointVelocity(rA) : cVector3();
        cVector3 vB = movableB ? b->GetPointVelocity(rB) : cVector3();
        cVector3 vrel = vA - vB;
        float vn = cVector3::Dot(vrel, n);
        if (vn < 0.0f || std::isnan(vn)) continue;

        float iA = InverseMass(movableA, a->GetMass());
        float iB = InverseMass(movableB, b->GetMass());
        cVector3 t = vrel - n * vn;
        float vt = t.Length();
        t = vt != 0.0f ? cVector3(t.x / vt, t.y / vt, t.z / vt) : cVector3();

        const float masses = iA + iB;
        float kt = masses + AngularTerm(turnsA, a, rA, t) + AngularTerm(turnsB, b, rB, t);
        float jt = ImpulseMagnitude(-vt, kt);
        float kn = masses + AngularTerm(turnsA, a, rA, n) + AngularTerm(turnsB, b, rB, n);
        float jn = ImpulseMagnitude(-(1.0f + e) * vn, kn);
        float limit = mu * jn;
        float jf = limit > jt ? limit : jt;

        // the friction impulse, then the normal one; a contact's two bodies are never one body, so each
        // takes its two in a row
        const cVector3 friction = t * jf;
        const cVector3 normal = n * jn;
        if (canA)
        {
            a->ApplyImpulse(friction, rA);
            a->ApplyImpulse(normal, rA);
        }
        if (canB)
        {
            b->ApplyImpulse(Negate(friction), rB);
            b->ApplyImpulse(Negate(normal), rB);
        }

        float depth = std::fabs(k.depth);
        if (canA && canB)
        {
            a->SetPosition(a->GetBodyPosition() - n * (depth / 2.0f));
            b->SetPosition(Add(b->GetBodyPosition(), n * (depth / 2.0f)));
        }
        else if (canA)
            a->SetPosition(a->GetBodyPosition() - n * depth);
        else
            b->SetPosition(Add(b->GetBodyPosition(), n * depth));
    }
    contacts.SetCount(0);
}
