// Named objects in buckets chosen by the hash h = h * 31 + c of their names; each bucket is a sorted
// named list created on first use, so names are unique within the table. The table owns its bucket
// lists, not the objects: only DeleteAll destroys them.
#pragma once

#include "base/cArray.h"
#include "base/cHashObject.h"
#include "base/cNamedList.h"

class cHashTable
{
public:
    cHashTable();  // one bucket
    ~cHashTable(); // RemoveAll
    cHashTable(const cHashTable&) = delete;
    cHashTable& operator=(const cHashTable&) = delete;

    static uint32_t Hash(const cString& name); // characters as signed bytes, wrapping at 32 bits

    void Insert(cHashObject* object); // a clashing name is raised as in cNamedList, into its own bucket
    cHashObject* Find(const cString& name) const;
    void SetBucketCount(int n); // redistributes every object
    void DeleteAll();           // destroys the objects and the bucket lists; no buckets left
    void RemoveAll();           // releases the bucket lists only; no buckets left
    void CollectAll();
    void InsertCollected();

    int GetBucketCount() const { return buckets.GetCount(); }
    const cNamedList* GetBucket(int i) const { return buckets[i]; } // null until an object lands there

private:
    cArray<cNamedList*> buckets;
    cNamedList collected;
};
