/*
 * Spreads objects over sorted lists by hash modulo bucket count, and looks a name up with the same
 * arithmetic. A new count changes that remainder, so SetBucketCount gathers the objects in the
 * scratch list, empties the buckets and inserts everything again. A null bucket means that no
 * object has landed there yet.
 */
#include "base/cHashTable.h"

#include "base/BaseLog.h"

#include <new>

cHashTable::cHashTable()
{
    SetBucketCount(1);
}

cHashTable::~cHashTable()
{
    RemoveAll();
}

uint32_t cHashTable::Hash(const cString& name)
{
    uint32_t h = 0;
    const char* text = name.CStr();
    int length = name.GetLengthField();
    // "ab" gives 97 × 31 + 98 = 3105. The signed cast makes the byte 0xE4 add -28 whether or not
    // the platform's char is signed.
    for (int i = 0; i < length; i++)
        h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    return h;
}

void cHashTable::Insert(cHashObject* object)
{
    int count = buckets.GetCount();
    if (count == 0)
    {
        // a table after DeleteAll or RemoveAll has no buckets until its owner sets a count again
        BaseLog(cString("Hash table without buckets refuses '") + object->GetName() + "'", 4);
        return;
    }
    // a raised name has a hash of its own: it is tried in its own bucket, so every name stays unique in
    // the whole table and findable, and a redistribution never has to rename anything
    for (;;)
    {
        uint32_t index = object->GetHash() % static_cast<uint32_t>(count);
        if (!buckets[index]) buckets[index] = new ("cHashTable", 93) cNamedList();
        if (!buckets[index]->Find(object->GetName()))
        {
            buckets[index]->AddUnique(object);
            return;
        }
        cString raised = object->GetName();
        cNamedList::RaiseTrailingNumber(raised);
        object->SetName(raised);
    }
}

cHashObject* cHashTable::Find(const cString& name) const
{
    int count = buckets.GetCount();
    // Also keeps the remainder below from dividing by zero.
    if (count == 0) return nullptr;
    const cNamedList* bucket = buckets[Hash(name) % static_cast<uint32_t>(count)];
    if (!bucket) return nullptr;
    return static_cast<cHashObject*>(bucket->Find(name));
}

void cHashTable::CollectAll()
{
    collected.RemoveAll();
    for (int b = 0; b < buckets.GetCount(); b++)
    {
        const cNamedList* bucket = buckets[b];
        if (!bucket) continue;
        for (int i = 0; i < bucket->GetCount(); i++)
            collected.AddUnique(bucket->Get(i));
    }
}

void cHashTable::InsertCollected()
{
    for (int i = 0; i < collected.GetCount(); i++)
        Insert(static_cast<cHashObject*>(collected.Get(i)));
    collected.RemoveAll();
}

void cHashTable::SetBucketCount(int n)
{
    if (n < 0) n = 0;
    int count = buckets.GetCount();
    if (n == count) return;
    // Gathered before any bucket is deleted or emptied, since the bucket lists are what this table
    // reaches its objects through.
    CollectAll();
    if (n < count)
    {
        for (int b = n; b < count; b++)
            delete buckets[b];
        buckets.SetCount(n);
    }
    else
    {
        // SetCount leaves new elements uninitialised, so they are set to null before anything
        // tests them.
        buckets.SetCount(n);
        for (int b = count; b < n; b++)
            buckets[b] = nullptr;
    }
    // The kept lists must be empty before the reinsertion, or Insert could find an object's own
    // name taken and raise it.
    for (int b = 0; b < buckets.GetCount(); b++)
        if (buckets[b]) buckets[b]->RemoveAll();
    InsertCollected();
}

void cHashTable::DeleteAll()
{
    for (int b = 0; b < buckets.GetCount(); b++)
    {
        if (!buckets[b]) continue;
        buckets[b]->DeleteAll();
        delete buckets[b];
    }
    // The array keeps its storage here, while RemoveAll releases it.
    buckets.SetCount(0);
    collected.RemoveAll();
}

void cHashTable::RemoveAll()
{
    for (int b = 0; b < buckets.GetCount(); b++)
        delete buckets[b];
    buckets.Clear();
    collected.RemoveAll();
    // the scratch list's storage goes too
    collected.~cNamedList();
    // A live list must stand here again, because the table stays usable and its destructor will
    // destroy this member.
    new (&collected) cNamedList();
}
