// The memory pool: size classes, growth and next-fit reuse, Realloc, file-name interning, requests
// beyond the classes, the global operators, and the sanitizer's view of free and slack bytes.
#include "base/cMemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
typedef cMemoryPool::cBlockHeader cHeader;

const cHeader* Header(const void* p)
{
    return cMemoryPool::GetHeader(p);
}

// a pool of its own, so that counts do not depend on what the rest of the process allocated
struct MemoryPool : ::testing::Test
{
    std::unique_ptr<cMemoryPool> pool{new cMemoryPool()};
    int ClassOfBlock(const void* p) const
    {
        for (int i = 0; i < pool->GetClassCount(); i++)
            if (Header(p)->sizeClass == &pool->GetClass(i))
                return i;
        return -1;
    }
};
}

TEST(MemoryPoolClasses, SizeClassBits)
{
    struct
    {
        int64_t n;
        int bits;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {32, 5}, {33, 6}, {64, 6}, {65, 7}, {0x4000000, 26}, {0x4000001, 27}};
    for (const auto& c : cases)
        EXPECT_EQ(cMemoryPool::SizeClassBits(c.n), c.bits) << c.n;
}

TEST_F(MemoryPool, RequestsLandInTheirClass)
{
    EXPECT_EQ(pool->GetClassCount(), 22);
    struct
    {
        size_t bytes;
        int cls;
    } cases[] = {{0, 0}, {1, 0}, {32, 0}, {33, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}, {4096, 7}, {4097, 8}};
    for (const auto& c : cases)
    {
        void* p = pool->Alloc(c.bytes, "classes", 1);
        EXPECT_EQ(ClassOfBlock(p), c.cls) << c.bytes;
        EXPECT_EQ(Header(p)->size, static_cast<int32_t>(c.bytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        pool->Free(p);
    }
    for (int i = 0; i < 22; i++)
        EXPECT_EQ(pool->GetClass(i).blockSize, 32 << i);
}

TEST_F(MemoryPool, LargestClassTakes64MiB)
{
    void* p = pool->Alloc(0x4000000, "large", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ClassOfBlock(p), 21);
    static_cast<char*>(p)[0x4000000 - 1] = 1;
    pool->Free(p);
}

TEST_F(MemoryPool, RequestsAboveTheLargestClassAreServedOutsideTheClasses)
{
    void* p = pool->Alloc(0x4000001, "huge", 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Header(p)->sizeClass, nullptr);
    EXPECT_EQ(pool->GetClass(21).slotCount, 0);
    EXPECT_EQ(pool->GetOutsideBytes(), 0x4000001);
    static_cast<char*>(p)[0x4000000] = 1;
    void* q = pool->Realloc(p, 0x5000000, "huge", 8);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<char*>(q)[0x4000000], 1);
    EXPECT_EQ(pool->GetOutsideBytes(), 0x5000000);
    pool->Free(q);
    EXPECT_EQ(pool->GetOutsideBytes(), 0);
    // beyond what a block can record the answer is null, not a wrapped size
    EXPECT_EQ(pool->Alloc(size_t(1) << 33, "huge", 9), nullptr);
    // sizes that read as negative in 64 bits are no small requests either
    for (size_t bytes : {SIZE_MAX, size_t(1) << 63})
    {
        EXPECT_GE(cMemoryPool::ClassOf(bytes), pool->GetClassCount()) << bytes;
        EXPECT_EQ(pool->Alloc(bytes, "huge", 10), nullptr) << bytes;
        void* small = pool->Alloc(10, "huge", 11);
        EXPECT_EQ(pool->Realloc(small, bytes, "huge", 12), nullptr) << bytes;
        EXPECT_EQ(Header(small)->size, 10);
        pool->Free(small);
    }
    EXPECT_EQ(pool->GetClass(0).usedCount, 0);
}

TEST_F(MemoryPool, ClassGrowsOneTwoFourHandingOutSlotsInOrder)
{
    const cMemoryPool::cSizeClass& c = pool->GetClass(1);
    EXPECT_EQ(c.slotCount, 0);
    void* a = pool->Alloc(40, "grow", 1);
    EXPECT_EQ(c.slotCount, 1);
    void* b = pool->Alloc(40, "grow", 2);
    EXPECT_EQ(c.slotCount, 2);
    void* d = pool->Alloc(40, "grow", 3);
    EXPECT_EQ(c.slotCount, 4);
    EXPECT_EQ(Header(a)->slotIndex, 0);
    EXPECT_EQ(Header(b)->slotIndex, 1);
    EXPECT_EQ(Header(d)->slotIndex, 2);
    EXPECT_EQ(c.slots[3]->size, -1);
    EXPECT_EQ(c.usedCount, 3);
    EXPECT_EQ(c.bytesInUse, 120);
    EXPECT_EQ(Header(d)->line, 3);
}

TEST_F(MemoryPool, NextFitHandsTheJustFreedBlockOutAgain)
{
    void* a = pool->Alloc(10, "fit", 1);
    void* b = pool->Alloc(10, "fit", 1);
    void* c = pool->Alloc(10, "fit", 1);
    pool->Free(c);
    EXPECT_EQ(pool->Alloc(10, "fit", 2), c);
    // the search starts at the cursor and wraps: with slots 0 and 2 free and the cursor on 2, slot 2 comes first
    pool->Free(a);
    pool->Free(c);
    EXPECT_EQ(pool->Alloc(10, "fit", 3), c);
    EXPECT_EQ(Header(pool->Alloc(10, "fit", 3)), pool->GetClass(0).slots[3]);
    EXPECT_EQ(pool->Alloc(10, "fit", 3), a);
    EXPECT_EQ(pool->GetClass(0).cursor, 0);
    (void)b;
}

TEST_F(MemoryPool, NextFitWrapsAcrossManySlots)
{
    // more than one word of free-slot bits: the search must agree with a slot-by-slot walk
    std::vector<void*> blocks;
    for (int i = 0; i < 200; i++)
        blocks.push_back(pool->Alloc(16, "wrap", i));
    const cMemoryPool::cSizeClass& c = pool->GetClass(0);
    ASSERT_EQ(c.slotCount, 256);
    for (int i = 0; i < 56; i++)
        pool->Alloc(16, "fill", i);     // every slot claimed, cursor on 255
    EXPECT_EQ(c.cursor, 255);
    pool->Free(blocks[70]);
    pool->Free(blocks[3]);
    EXPECT_EQ(pool->Alloc(16, "wrap", 0), blocks[3]);
    EXPECT_EQ(pool->Alloc(16, "wrap", 0), blocks[70]);
    EXPECT_EQ(c.slotCount, 256);
    pool->Alloc(16, "wrap", 0);
    EXPECT_EQ(c.slotCount, 512);
    EXPECT_EQ(c.usedCount, 257);
}

TEST_F(MemoryPool, ReallocKeepsOrMovesTheBlock)
{
    char* p = static_cast<char*>(pool->Alloc(41, "realloc", 1));
    for (int i = 0; i < 41; i++)
        p[i] = static_cast<char>(i + 1);
    EXPECT_EQ(pool->Realloc(p, 20, "realloc", 2), p);
    EXPECT_EQ(Header(p)->size, 20);
    EXPECT_EQ(pool->GetClass(1).bytesInUse, 20);
    EXPECT_EQ(pool->Realloc(p, 64, "realloc", 3), p);
    EXPECT_EQ(pool->GetClass(1).bytesInUse, 64);
    EXPECT_EQ(Header(p)->line, 3);

    pool->Realloc(p, 41, "realloc", 4);
    char* q = static_cast<char*>(pool->Realloc(p, 65, "realloc", 5));
    ASSERT_NE(q, p);
    EXPECT_EQ(ClassOfBlock(q), 2);
    for (int i = 0; i < 41; i++)
        ASSERT_EQ(q[i], static_cast<char>(i + 1)) << i;
    EXPECT_EQ(Header(p)->size, -1);
    EXPECT_EQ(Header(p)->fileIndex, -1);
    EXPECT_EQ(Header(p)->line, -1);
    EXPECT_EQ(pool->GetClass(1).usedCount, 0);
    EXPECT_EQ(pool->GetClass(1).bytesInUse, 0);
    EXPECT_EQ(pool->GetClass(2).bytesInUse, 65);
}

TEST_F(MemoryPool, ReallocOfNullIsAlloc)
{
    void* p = pool->Realloc(nullptr, 100, "null", 9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ClassOfBlock(p), 2);
    EXPECT_EQ(Header(p)->line, 9);
    EXPECT_STREQ(pool->GetFileName(Header(p)->fileIndex), "null");
}

TEST_F(MemoryPool, ReleasingTwiceOrNullChangesNothing)
{
    void* p = pool->Alloc(10, "twice", 1);
    pool->Free(p);
    pool->Free(p);
    pool->Free(nullptr);
    EXPECT_EQ(pool->GetClass(0).usedCount, 0);
    EXPECT_EQ(pool->GetClass(0).bytesInUse, 0);
}

TEST_F(MemoryPool, FileNamesAreInternedUpTo256)
{
    std::vector<std::string> names;
    for (int i = 0; i < 257; i++)
        names.push_back("file" + std::to_string(i));
    std::vector<void*> blocks;
    for (int i = 0; i < 257; i++)
        blocks.push_back(pool->Alloc(8, names[i].c_str(), i));
    EXPECT_EQ(pool->GetFileNameCount(), 256);
    EXPECT_EQ(Header(blocks[255])->fileIndex, 255);
    EXPECT_EQ(Header(blocks[256])->fileIndex, 256);
    EXPECT_STREQ(pool->GetFileName(255), "file255");

    // a known name is found again by its text, through any pointer
    std::string copy = names[17];
    EXPECT_EQ(Header(pool->Alloc(8, copy.c_str(), 0))->fileIndex, 17);
    // a reused buffer with a new text does not find the old entry
    std::string buffer = "file18";
    EXPECT_EQ(Header(pool->Alloc(8, buffer.c_str(), 0))->fileIndex, 18);
    buffer[5] = '9';
    EXPECT_EQ(Header(pool->Alloc(8, buffer.c_str(), 0))->fileIndex, 19);
    EXPECT_EQ(pool->GetFileNameCount(), 256);
}

TEST_F(MemoryPool, LongFileNamesAreCut)
{
    std::string longName(300, 'x');
    void* p = pool->Alloc(8, longName.c_str(), 1);
    EXPECT_EQ(std::strlen(pool->GetFileName(Header(p)->fileIndex)), 255u);
    std::string otherTail = std::string(255, 'x') + "yyy";
    EXPECT_EQ(Header(pool->Alloc(8, otherTail.c_str(), 2))->fileIndex, Header(p)->fileIndex);
    EXPECT_EQ(pool->GetFileNameCount(), 1);
}

TEST(MemoryPoolTeardown, WithBlocksStillClaimed)
{
    cMemoryPool* pool = new cMemoryPool();
    for (int i = 0; i < 100; i++)
        pool->Alloc(static_cast<size_t>(i) * 37, "teardown", i);
    void* first = pool->Alloc(0x4000001, "teardown", 0);
    pool->Alloc(0x4000002, "teardown", 0);
    pool->Alloc(0x4000003, "teardown", 0);
    pool->Free(first);
    EXPECT_EQ(pool->GetOutsideBytes(), 0x4000002 + 0x4000003);
    delete pool;    // the leak checker would report a block that teardown missed
}

TEST(MemoryPoolTeardown, LateRequestsAreServedOutsideTheClasses)
{
    cMemoryPool pool;
    void* early = pool.Alloc(100, "early", 1);
    pool.Teardown();
    pool.Free(early);                               // gone with the classes: ignored
    EXPECT_EQ(pool.Realloc(early, 10, "late", 2), nullptr);
    char* late = static_cast<char*>(pool.Alloc(10, "late", 3));
    ASSERT_NE(late, nullptr);
    std::memcpy(late, "late text", 10);
    char* grown = static_cast<char*>(pool.Realloc(late, 5000, "late", 4));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "late text");
    pool.Free(grown);
    EXPECT_EQ(pool.GetOutsideBytes(), 0);
}

TEST(MemoryPoolThreads, TwoThreadsShareThePool)
{
    cMemoryPool pool;
    auto work = [&pool](int seed) {
        std::vector<void*> held;
        for (int i = 0; i < 20000; i++)
        {
            held.push_back(pool.Alloc(static_cast<size_t>((i * 7 + seed) % 300), "threads", seed));
            if (held.size() > 50)
            {
                pool.Free(held.front());
                held.erase(held.begin());
            }
        }
        for (void* p : held)
            pool.Free(p);
    };
    std::thread other(work, 1);
    work(2);
    other.join();
    for (int i = 0; i < pool.GetClassCount(); i++)
    {
        EXPECT_EQ(pool.GetClass(i).usedCount, 0) << i;
        EXPECT_EQ(pool.GetClass(i).bytesInUse, 0) << i;
    }
}

TEST(MemoryPoolGlobal, OperatorNewAndNewGoThroughThePool)
{
    const cMemoryPool& pool = cMemoryPool::Get();
    int* plain = new int(5);
    const cHeader* h = Header(plain);
    EXPECT_EQ(h->sizeClass, &pool.GetClass(0));
    EXPECT_EQ(h->size, static_cast<int32_t>(sizeof(int)));
    EXPECT_STREQ(pool.GetFileName(h->fileIndex), "operator new");
    delete plain;
    EXPECT_EQ(h->size, -1);

    int line = __LINE__ + 1;
    std::string* tagged = NEW std::string("tagged");
    EXPECT_EQ(Header(tagged)->line, line);
    EXPECT_STREQ(pool.GetFileName(Header(tagged)->fileIndex), __FILE__);
    delete tagged;

    char* array = NEW char[300];
    EXPECT_EQ(Header(array)->sizeClass, &pool.GetClass(4));
    delete[] array;

    std::vector<int> vector(1000);
    EXPECT_EQ(Header(vector.data())->sizeClass, &pool.GetClass(7));
}

TEST(MemoryPoolGlobal, AlignedAndNothrowForms)
{
    struct alignas(64) cWide
    {
        char bytes[100];
    };
    cWide* wide = new cWide();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    wide->bytes[99] = 1;
    delete wide;
    cWide* wides = new cWide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 64, 0u);
    delete[] wides;

    void* aligned = ::operator new(10, std::align_val_t(256), std::nothrow);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    ::operator delete(aligned, std::align_val_t(256));
    volatile size_t wrapping = SIZE_MAX - 100;     // wraps with the alignment's extra bytes
    EXPECT_EQ(::operator new(wrapping, std::align_val_t(256), std::nothrow), nullptr);

    int* nothrow = new (std::nothrow) int(1);
    EXPECT_NE(Header(nothrow)->sizeClass, nullptr);
    ::operator delete(nothrow, sizeof(int));
}

#if defined(__SANITIZE_ADDRESS__)
TEST(MemoryPoolSanitizerDeathTest, UseAfterFreeIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            volatile int* p = NEW int(1);
            delete p;
            *p = 2;
        },
        "use-after-poison");
}

TEST(MemoryPoolSanitizerDeathTest, OverflowIntoTheSlackIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            volatile char* p = NEW char[20];    // a 32-byte block
            p[20] = 1;
        },
        "use-after-poison");
}

TEST(MemoryPoolSanitizerDeathTest, UnderflowIntoTheHeaderIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            volatile char* p = NEW char[20];
            p[-1] = 1;
        },
        "use-after-poison");
}

TEST(MemoryPoolSanitizer, ShrinkingPoisonsTheReleasedTail)
{
    cMemoryPool pool;
    char* p = static_cast<char*>(pool.Alloc(60, "shrink", 1));
    EXPECT_FALSE(__asan_address_is_poisoned(p + 59));
    pool.Realloc(p, 10, "shrink", 2);
    EXPECT_TRUE(__asan_address_is_poisoned(p + 10));
    EXPECT_FALSE(__asan_address_is_poisoned(p + 9));
    pool.Realloc(p, 64, "shrink", 3);
    EXPECT_FALSE(__asan_address_is_poisoned(p + 63));
    pool.Free(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
}
#endif
