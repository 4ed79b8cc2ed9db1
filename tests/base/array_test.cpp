// Growable arrays: storage steps, insertion and removal, search, and the exact exchange sorts.
#include "base/cArray.h"
#include "base/cMemoryPool.h"
#include "base/cSortable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
struct cItem : cSortable
{
    cItem(int k, const char* n) : id(n) { SetKey(k); }
    cItem(float k, const char* n) : id(n) { SetFloatKey(k); }
    const char* id;
};

// Joins the ids in array order, so one string comparison checks a whole sort, including where
// equal keys end up.
std::string Ids(const cArray<cItem*>& a)
{
    std::string s;
    for (int i = 0; i < a.GetCount(); i++)
        s += std::string(i ? " " : "") + a[i]->id;
    return s;
}
} // namespace

TEST(Array, GrowsInSixteenElementSteps)
{
    cArray<void*> a;
    EXPECT_EQ(a.GetCapacity(), 0);
    a.Add(nullptr);
    // Capacity is counted in bytes, not elements, hence the factor of the element size.
    EXPECT_EQ(a.GetCapacity(), 16 * static_cast<int>(sizeof(void*)));
    // The pool's block header names the file and line charged with the allocation; both are pinned
    // exactly, so a change in what the array reports fails here.
    const cMemoryPool::cBlockHeader* h = cMemoryPool::GetHeader(a.GetData());
    EXPECT_STREQ(cMemoryPool::Get().GetFileName(h->fileIndex), "base/cArray");
    EXPECT_EQ(h->line, 257);
    for (int i = 1; i < 16; i++)
        a.Add(nullptr);
    EXPECT_EQ(a.GetCapacity(), 16 * static_cast<int>(sizeof(void*)));
    a.Add(nullptr);
    EXPECT_EQ(a.GetCapacity(), 32 * static_cast<int>(sizeof(void*)));
    // Removing every element keeps the storage; only Clear gives it back, and a second Clear on
    // the empty array must do no harm.
    while (a.GetCount())
        a.RemoveAt(-1);
    EXPECT_EQ(a.GetCapacity(), 32 * static_cast<int>(sizeof(void*)));
    EXPECT_NE(a.GetData(), nullptr);
    a.Clear();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCapacity(), 0);
    a.Clear();
}

TEST(Array, SmallRecordsRoundToTheStep)
{
    struct cKey
    {
        float t;
        unsigned colour;
    };
    cArray<cKey> a;
    // 17 records round up to 32, and at 8 bytes each that makes 256 bytes.
    a.SetCount(17);
    EXPECT_EQ(a.GetCount(), 17);
    EXPECT_EQ(a.GetCapacity(), 32 * 8);
}

TEST(Array, CountsBeyondThirtyTwoBitBytesAreRefused)
{
    cArray<float> a;
    a.Add(1.0f);
    // 0x20000000 floats need 2147483648 bytes, one more than a signed 32-bit int holds. A refused
    // count leaves the element, count and capacity as they were.
    for (int n : {0x20000000, 0x7fffffff})
    {
        a.SetCount(n);
        EXPECT_EQ(a.GetCount(), 1) << n;
        EXPECT_EQ(a.GetCapacity(), 16 * 4) << n;
    }
    EXPECT_EQ(a[0], 1.0f);
}

TEST(Array, InsertAndRemove)
{
    cArray<int> a;
    // Index -1 appends, as does an index equal to the count; index 0 shifts the others up, giving
    // 0 1 2.
    a.InsertAt(-1, 1);
    a.InsertAt(a.GetCount(), 2);
    a.InsertAt(0, 0);
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[2], 2);
    a.RemoveAt(-1);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[1], 1);
    a.RemoveAt(0);
    EXPECT_EQ(a[0], 1);
    // Indexes outside the array are ignored, and so is -1 once the array is empty.
    a.RemoveAt(5);
    a.RemoveAt(-7);
    EXPECT_EQ(a.GetCount(), 1);
    a.RemoveAt(-1);
    a.RemoveAt(-1);
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(Array, FindFromTheEndAndRemoveValue)
{
    cArray<char> a;
    a.Add('a');
    a.Add('b');
    a.Add('a');
    // The search runs from the end, so of the matches at 0 and 2 it reports 2.
    EXPECT_EQ(a.Find('a'), 2);
    EXPECT_TRUE(a.Contains('b'));
    EXPECT_EQ(a.RemoveValue('z'), 0);
    // Both matches go in one call, and the result is how many were removed.
    EXPECT_EQ(a.RemoveValue('a'), 2);
    ASSERT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a[0], 'b');
}

TEST(Array, CopiesOwnTheirStorage)
{
    cArray<int> a;
    a.Add(5);
    cArray<int> b(a);
    b[0] = 6;
    EXPECT_EQ(a[0], 5);
    EXPECT_NE(a.GetData(), b.GetData());
}

TEST(Array, SortDescendingKeepsTheExchangeOrder)
{
    cItem one(1, "1"), three(3, "3"), two(2, "2"), first(5, "5a"), second(5, "5b"), seven(7, "7");
    cArray<cItem*> a;
    a.Add(&one);
    a.Add(&three);
    a.Add(&two);
    a.SortDescending();
    EXPECT_EQ(Ids(a), "3 2 1");

    cArray<cItem*> b;
    b.Add(&first);
    b.Add(&second);
    b.Add(&seven);
    // 7 exchanges places with 5a at the front, which drops 5a behind 5b. The equal keys are not
    // exchanged with each other, yet their order turns round.
    b.SortDescending();
    EXPECT_EQ(Ids(b), "7 5b 5a");
}

TEST(Array, SortAscendingSwapsEqualKeysEveryTime)
{
    cItem world(128, "128"), gui(5000, "5000"), editor(192, "192");
    cArray<cItem*> a;
    a.Add(&world);
    a.Add(&gui);
    a.Add(&editor);
    a.SortAscending();
    EXPECT_EQ(Ids(a), "128 192 5000");

    cItem layerA(1000, "A"), layerB(1000, "B");
    cArray<cItem*> b;
    b.Add(&layerA);
    b.Add(&layerB);
    // Equal keys do exchange in this direction, so sorting twice restores the first order; a
    // stable sort would fail here.
    b.SortAscending();
    EXPECT_EQ(Ids(b), "B A");
    b.SortAscending();
    EXPECT_EQ(Ids(b), "A B");
}

TEST(Array, FloatKeysAndNaN)
{
    cItem low(0.5f, "low"), high(2.5f, "high"), nan(std::nanf(""), "nan");
    cArray<cItem*> a;
    a.Add(&low);
    a.Add(&nan);
    a.Add(&high);
    a.SortDescending(); // a NaN never exchanges
    EXPECT_EQ(Ids(a), "high nan low");
    // From high nan low the exchanges give nan high low, then low high nan, then low nan high.
    a.SortAscending(); // and always exchanges here
    EXPECT_EQ(Ids(a), "low nan high");

    // the first element decides which key is compared
    cItem intKeyed(9, "int");
    intKeyed.floatKey = -1.0f;
    cArray<cItem*> b;
    b.Add(&low);
    b.Add(&intKeyed);
    // low stands first with a float key, so 0.5 is compared with -1 and nothing moves; the int key
    // 9 plays no part.
    b.SortDescending();
    EXPECT_EQ(Ids(b), "low int");
}
