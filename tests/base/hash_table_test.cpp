// String hash table: the hash, bucket choice, renaming, redistribution and emptying.
#include "base/cHashTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An entry that can live on the stack or the heap. Its destructor counts into the caller's
// counter, so a test can tell whether the table destroyed an object or merely let go of it.
struct cEntry : cHashObject
{
    explicit cEntry(const char* n, int* deaths = nullptr) : deaths(deaths) { SetName(n); }
    ~cEntry() override
    {
        if (deaths) ++*deaths;
    }
    int* deaths;
};

// Looks for the object by address rather than by name, so the answer does not depend on Hash or
// Find being right. A bucket without a list is skipped, and -1 means the object is in no bucket.
int BucketOf(const cHashTable& table, const cHashObject* object)
{
    for (int b = 0; b < table.GetBucketCount(); b++)
    {
        const cNamedList* list = table.GetBucket(b);
        for (int i = 0; list && i < list->GetCount(); i++)
            if (list->Get(i) == object) return b;
    }
    return -1;
}
} // namespace

TEST(HashTable, HashOfNames)
{
    EXPECT_EQ(cHashTable::Hash(""), 0u);
    EXPECT_EQ(cHashTable::Hash("a"), 97u);
    EXPECT_EQ(cHashTable::Hash("ab"), 97u * 31 + 98);
    // bytes above 127 count as negative
    EXPECT_EQ(cHashTable::Hash("a\xe9"), 97u * 31 - 23);
    EXPECT_EQ(cHashTable::Hash("\xff"), 0xffffffffu);
    uint32_t h = 0;
    for (char c : std::string("a fairly long name that wraps around"))
        h = h * 31 + static_cast<uint32_t>(c);
    EXPECT_EQ(cHashTable::Hash("a fairly long name that wraps around"), h);
}

TEST(HashTable, BucketFollowsTheHash)
{
    cHashTable table;
    cEntry one("one"), two("two");
    table.Insert(&one);
    table.Insert(&two);
    // A new table already has one bucket, so inserting needs no SetBucketCount first, and any hash
    // modulo 1 is 0.
    EXPECT_EQ(table.GetBucketCount(), 1);
    EXPECT_EQ(BucketOf(table, &one), 0);
    EXPECT_EQ(BucketOf(table, &two), 0);

    table.SetBucketCount(1024);
    cEntry ab("ab");
    table.Insert(&ab);
    // The hash is 97 * 31 + 98 = 3105, and 3105 % 1024 = 33.
    EXPECT_EQ(BucketOf(table, &ab), 33);
    EXPECT_EQ(table.Find("ab"), &ab);
}

TEST(HashTable, ClashingNameIsRaised)
{
    cHashTable table;
    cEntry first("Bee"), second("Bee");
    table.Insert(&first);
    table.Insert(&second);
    // The later object gives way: Insert changes that object's own name, while the first keeps its
    // name and its lookup.
    EXPECT_STREQ(second.GetName().CStr(), "Bee1");
    EXPECT_EQ(table.Find("Bee"), &first);
    EXPECT_EQ(table.Find("Bee1"), &second);
}

TEST(HashTable, RaisedNamesStayUniqueAndFindableThroughRedistribution)
{
    cHashTable table;
    table.SetBucketCount(4);
    // third arrives as Bee1, which second has already been given, and goes on to Bee2 rather than
    // Bee11; fourth then finds Bee, Bee1 and Bee2 taken and ends as Bee3.
    cEntry first("Bee"), second("Bee"), third("Bee1"), fourth("Bee");
    for (cEntry* entry : {&first, &second, &third, &fourth})
        table.Insert(entry);
    const char* expected[] = {"Bee", "Bee1", "Bee2", "Bee3"};
    cEntry* entries[] = {&first, &second, &third, &fourth};
    for (int bucketCount : {4, 7, 1, 1024})
    {
        table.SetBucketCount(bucketCount);
        for (int i = 0; i < 4; i++)
        {
            EXPECT_STREQ(entries[i]->GetName().CStr(), expected[i]) << bucketCount;
            EXPECT_EQ(table.Find(expected[i]), entries[i]) << bucketCount;
            // A renamed entry has to sit in the bucket of its new name, or Find would search the
            // wrong list.
            EXPECT_EQ(BucketOf(table, entries[i]),
                      int(cHashTable::Hash(expected[i]) % uint32_t(bucketCount)));
        }
    }
}

TEST(HashTable, FindInAnEmptyBucketCreatesNothing)
{
    cHashTable table;
    table.SetBucketCount(1024);
    EXPECT_EQ(table.Find("ab"), nullptr);
    EXPECT_EQ(table.GetBucket(33), nullptr);
}

TEST(HashTable, Redistribution)
{
    cHashTable table;
    const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    cEntry* entries[8];
    for (int i = 0; i < 8; i++)
        table.Insert(entries[i] = NEW cEntry(names[i]));
    table.SetBucketCount(4);
    for (int i = 0; i < 8; i++)
    {
        EXPECT_EQ(table.Find(names[i]), entries[i]) << names[i];
        EXPECT_EQ(BucketOf(table, entries[i]), static_cast<int>(cHashTable::Hash(names[i]) % 4));
        EXPECT_STREQ(entries[i]->GetName().CStr(), names[i]);
    }
    // Finding the eight names does not rule out an entry listed twice, so the lists are counted as
    // well.
    int total = 0;
    for (int b = 0; b < 4; b++)
        total += table.GetBucket(b) ? table.GetBucket(b)->GetCount() : 0;
    EXPECT_EQ(total, 8);

    // Setting the count the table already has must leave the lists in place, which the unchanged
    // list address shows.
    const cNamedList* bucket = table.GetBucket(BucketOf(table, entries[0]));
    table.SetBucketCount(4);
    EXPECT_EQ(table.GetBucket(BucketOf(table, entries[0])), bucket);

    table.SetBucketCount(1);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(table.Find(names[i]), entries[i]);
    table.DeleteAll();
}

TEST(HashTable, DeleteAllThenReuse)
{
    int deaths = 0;
    cHashTable table;
    table.SetBucketCount(1024);
    table.Insert(NEW cEntry("a", &deaths));
    table.Insert(NEW cEntry("b", &deaths));
    table.DeleteAll();
    EXPECT_EQ(deaths, 2);
    // Emptying drops the buckets too, so the count is 0 rather than 1 and SetBucketCount is needed
    // before the next Insert.
    EXPECT_EQ(table.GetBucketCount(), 0);
    EXPECT_EQ(table.Find("a"), nullptr);
    table.SetBucketCount(1024);
    cEntry again("a");
    table.Insert(&again);
    EXPECT_EQ(table.Find("a"), &again);
}

TEST(HashTable, RemoveAllLeavesObjects)
{
    int deaths = 0;
    // RemoveAll only lets go of its objects, so an entry on the stack is fine here; DeleteAll
    // would try to delete it.
    cEntry kept("kept", &deaths);
    cHashTable table;
    table.Insert(&kept);
    table.RemoveAll();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(table.GetBucketCount(), 0);
    // without buckets an insert is refused, not a division by zero
    table.Insert(&kept);
    EXPECT_EQ(table.Find("kept"), nullptr);
}
