// The rigid bodies of a game world, the spatial hash over the moving ones and the contacts of the
// current step. Step refreshes the hash, finds contacts among hash neighbours (static bodies against
// every body) and resolves them with impulses and push-out; the bodies integrate in their own Update
// afterwards. It owns neither the bodies nor anything they point to.
#pragma once

#include "base/cArray.h"
#include "base/cNamedList.h"
#include "scene/cContact.h"
#include "scene/cHashSpace.h"
#include "scene/cPhysicsEntity.h"

class cPhysicsWorld
{
public:
    cPhysicsWorld();
    ~cPhysicsWorld(); // the bodies are left as they are
    cPhysicsWorld(const cPhysicsWorld&) = delete;
    cPhysicsWorld& operator=(const cPhysicsWorld&) = delete;

    void AddBody(cPhysicsEntity* body);
    void RemoveBody(cPhysicsEntity* body);
    void Clear(); // every body out; the hash's sections deleted
    void Step();  // hash refresh, FindContacts, ResolveContacts
    void FindContacts();
    void ResolveContacts();

    int GetBodyCount() const { return bodies.GetCount(); }
    cPhysicsEntity* GetBody(int i) const { return static_cast<cPhysicsEntity*>(bodies[i]); }
    const cNamedList& GetBodies() const { return bodies; }
    bool HasBody(const cPhysicsEntity* body) const { return bodies.Contains(body); }
    cHashSpace& GetHash() { return hash; }
    const cArray<cContact>& GetContacts() const { return contacts; }

private:
    // bodies renamed since they were added go back in order; true where the hash may have to follow
    // a rename
    bool KeepBodiesInNameOrder();
    // the contact search; with updateHash, each moving body's place in the hash is brought up to date in
    // the same pass over the bodies, just before its own tests
    void Search(bool updateHash);
    void ListStatics(); // the static bodies that collide, in list order
    // a contact of two hash neighbours: to the lists of those that keep their own, else to the world's
    void Keep(cPhysicsEntity* a, cPhysicsEntity* b, const cContact& k);
    void
    KeepStaticHits(int slot); // of statics[slot], to the lists of those that keep their own and the world's

    cNamedList bodies;            // cPhysicsEntity, by name; never renamed by the list
    uint64_t namesCheckedAt;      // cSearchable::GetNameChanges() as of the last look at the bodies' names
    uint64_t bodiesChanged;       // counts the changes of the list: bodies in, out or in another order
    uint64_t staticsListedAt;     // bodiesChanged when staticBodies was made
    cArray<int32_t> staticBodies; // every static body, by its index in the list
    cHashSpace hash;
    cArray<cContact> contacts;
    // the contact search's scratch, storage kept
    cArray<cHashSpace::cOverlap> overlaps;
    // the pairings' hits as the overlaps came, each body's in a list by rank (the earlier body's place in
    // its neighbour list), and a mark for each body with hits, by its index in the body list
    cArray<cContact> hitContacts;
    cArray<int32_t> hitRanks;
    cArray<int32_t> hitNext;   // the next of the body's hits, -1 after its last
    cArray<int32_t> firstHits; // by body; -1 each, between searches
    cArray<uint64_t> hitMarks; // 0 each, between searches
    void PrepareHitLists(int bodyCount, int overlapCount);
    // each hash row's body, by its index in the list, as last made; checked against the object on use
    cArray<int32_t> bodyOfRow;
    bool rowsMapped;                                              // bodyOfRow was made in this search
    int32_t BodyOfRow(int32_t row, const cBoundedObject* object); // -1 for an object that is no body
    struct cStaticHit
    {
        int32_t slot; // of the static body, in statics
        int32_t body; // the other body, in the body list
        cContact contact;
    };
    cArray<int32_t> statics; // the static bodies that collide, by their index in the body list
    cArray<cStaticHit> staticHits;
    cArray<int32_t> staticStarts; // of each static body's hits in sortedHits, and the end
    cArray<int32_t> staticFill;
    cArray<cStaticHit> sortedHits;
};
