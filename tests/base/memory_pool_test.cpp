// The memory pool: size classes, growth and reuse, Realloc, file-name interning, requests beyond the
// classes, threads sharing blocks, the global operators, and the sanitizer's view of free and slack bytes.
#include "base/cMemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
typedef cMemoryPool::cBlockHeader cHeader;

// Gives access to the pool's record of a block. The tests also read it after Free, which works
// because the pool keeps the record of a released block.
const cHeader* Header(const void* p)
{
    return cMemoryPool::GetHeader(p);
}

// a pool of its own, so that counts do not depend on what the rest of the process allocated
struct MemoryPool : ::testing::Test
{
    // Google Test builds a new fixture for each test, so counts start at zero and no class has
    // slots yet.
    std::unique_ptr<cMemoryPool> pool{new cMemoryPool()};
    // Identifies the class by address, since the header points at its cSizeClass. A block served
    // outside the classes has a null pointer there and yields -1, as would a block of another
    // pool.
    int ClassOfBlock(const void* p) const
    {
        for (int i = 0; i < pool->GetClassCount(); i++)
            if (Header(p)->sizeClass == &pool->GetClass(i)) return i;
        return -1;
    }
};
} // namespace

TEST(MemoryPoolClasses, SizeClassBits)
{
    // The result is the number of bits needed for n - 1, but at least 1. So 32 gives 31, which
    // fits 5 bits, while 33 gives 32, which needs 6: a power of two stays with the smaller sizes.
    struct
    {
        int64_t n;
        int bits;
    } cases[] = {{0, 1},  {1, 1},  {2, 1},  {3, 2},          {32, 5},
                 {33, 6}, {64, 6}, {65, 7}, {0x4000000, 26}, {0x4000001, 27}};
    for (const auto& c : cases)
        EXPECT_EQ(cMemoryPool::SizeClassBits(c.n), c.bits) << c.n;
}

TEST_F(MemoryPool, RequestsLandInTheirClass)
{
    EXPECT_EQ(pool->GetClassCount(), 22);
    // The class is the bit count less 5, and 0 for anything smaller. 4096 needs 12 bits and lands
    // in class 7; 4097 needs 13 and lands in class 8.
    struct
    {
        size_t bytes;
        int cls;
    } cases[] = {{0, 0},  {1, 0},   {32, 0},  {33, 1},   {64, 1},
                 {65, 2}, {128, 2}, {129, 3}, {4096, 7}, {4097, 8}};
    for (const auto& c : cases)
    {
        void* p = pool->Alloc(c.bytes, "classes", 1);
        EXPECT_EQ(ClassOfBlock(p), c.cls) << c.bytes;
        // The header records the bytes asked for, not the block size they were rounded up to.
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
    // Touches the last byte, so a block smaller than promised would show up.
    static_cast<char*>(p)[0x4000000 - 1] = 1;
    pool->Free(p);
}

TEST_F(MemoryPool, RequestsAboveTheLargestClassAreServedOutsideTheClasses)
{
    void* p = pool->Alloc(0x4000001, "huge", 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Header(p)->sizeClass, nullptr);
    // The largest class must not have grown for a request it cannot hold; the bytes are counted
    // separately instead.
    EXPECT_EQ(pool->GetClass(21).slotCount, 0);
    EXPECT_EQ(pool->GetOutsideBytes(), 0x4000001);
    static_cast<char*>(p)[0x4000000] = 1;
    // After this call only q may be used, as the block may have moved. The byte written at the old
    // end has to come along.
    void* q = pool->Realloc(p, 0x5000000, "huge", 8);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<char*>(q)[0x4000000], 1);
    // The new size replaces the old one in the total and is not added to it.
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
        // A failed Realloc leaves the old block claimed with its old size, so the caller still
        // owns it and has to free it.
        EXPECT_EQ(Header(small)->size, 10);
        pool->Free(small);
    }
    EXPECT_EQ(pool->GetUsedCount(0), 0);
}

TEST_F(MemoryPool, ClassGrowsOneTwoFourHandingOutSlotsInOrder)
{
    // The reference stays good while the class grows, so the counts below can be read through it
    // after each Alloc.
    const cMemoryPool::cSizeClass& c = pool->GetClass(1);
    EXPECT_EQ(c.slotCount, 0);
    void* a = pool->Alloc(40, "grow", 1);
    EXPECT_EQ(c.slotCount, 1);
    // The class doubles only when no slot is free: the second request takes it from 1 to 2 and the
    // third from 2 to 4, which leaves slot 3 over.
    void* b = pool->Alloc(40, "grow", 2);
    EXPECT_EQ(c.slotCount, 2);
    void* d = pool->Alloc(40, "grow", 3);
    EXPECT_EQ(c.slotCount, 4);
    EXPECT_EQ(Header(a)->slotIndex, 0);
    EXPECT_EQ(Header(b)->slotIndex, 1);
    EXPECT_EQ(Header(d)->slotIndex, 2);
    // A size of -1 marks a slot that nobody holds; a claimed block may have size 0.
    EXPECT_EQ(c.slots[3]->size, -1);
    EXPECT_EQ(pool->GetUsedCount(1), 3);
    // Three requests of 40 bytes count as 120, not as three blocks of 64.
    EXPECT_EQ(pool->GetBytesInUse(1), 120);
    EXPECT_EQ(Header(d)->line, 3);
}

TEST_F(MemoryPool, TheBlockReleasedLastComesBackFirst)
{
    void* a = pool->Alloc(10, "reuse", 1);
    void* b = pool->Alloc(10, "reuse", 1);
    void* c = pool->Alloc(10, "reuse", 1);
    // Three claims have grown the class to four slots, so slot 3 stays free in the background
    // through the next steps.
    pool->Free(c);
    EXPECT_EQ(pool->Alloc(10, "reuse", 2), c);
    // released blocks come back newest first, then the one the last growth made and nobody claimed yet
    pool->Free(a);
    pool->Free(c);
    EXPECT_EQ(pool->Alloc(10, "reuse", 3), c);
    EXPECT_EQ(pool->Alloc(10, "reuse", 3), a);
    EXPECT_EQ(Header(pool->Alloc(10, "reuse", 3)), pool->GetClass(0).slots[3]);
    EXPECT_EQ(pool->GetClass(0).slotCount, 4);
    // Now the four slots are claimed again, and only this request makes the class double.
    pool->Alloc(10, "reuse", 4);
    EXPECT_EQ(pool->GetClass(0).slotCount, 8);
    (void)b;
}

TEST_F(MemoryPool, ManyReleasesComeBackBeforeTheClassGrows)
{
    // more blocks than a thread keeps for itself: the rest pass through the class's stock and back
    std::vector<void*> blocks;
    for (int i = 0; i < 200; i++)
        blocks.push_back(pool->Alloc(16, "wrap", i));
    const cMemoryPool::cSizeClass& c = pool->GetClass(0);
    // Doubling from 1 passes 128 and stops at 256, the first size that holds 200 blocks.
    ASSERT_EQ(c.slotCount, 256);
    for (int i = 0; i < 56; i++)
        blocks.push_back(pool->Alloc(16, "fill", i)); // every slot claimed
    // 70 is released before 3, so 3 has to come back first.
    pool->Free(blocks[70]);
    pool->Free(blocks[3]);
    EXPECT_EQ(pool->Alloc(16, "wrap", 0), blocks[3]);
    EXPECT_EQ(pool->Alloc(16, "wrap", 0), blocks[70]);
    EXPECT_EQ(c.slotCount, 256);

    // The vector still lists each block once, because the two taken again above returned to the
    // same addresses.
    for (void* p : blocks)
        pool->Free(p);
    EXPECT_EQ(pool->GetUsedCount(0), 0);
    std::vector<void*> again;
    for (size_t i = 0; i < blocks.size(); i++)
        again.push_back(pool->Alloc(16, "again", 0));
    EXPECT_EQ(again.front(), blocks.back());
    EXPECT_EQ(c.slotCount, 256);
    // Sorting brings equal addresses together, so unique finds a block that was handed out twice.
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::unique(again.begin(), again.end()), again.end());
    // With 256 slots claimed, the 257th request is the first that needs new ones.
    pool->Alloc(16, "wrap", 0);
    EXPECT_EQ(c.slotCount, 512);
    EXPECT_EQ(pool->GetUsedCount(0), 257);
}

TEST_F(MemoryPool, ReallocKeepsOrMovesTheBlock)
{
    // 41 bytes fall into class 1, whose blocks hold 64, so there is room to shrink and grow
    // without moving.
    char* p = static_cast<char*>(pool->Alloc(41, "realloc", 1));
    for (int i = 0; i < 41; i++)
        p[i] = static_cast<char>(i + 1);
    EXPECT_EQ(pool->Realloc(p, 20, "realloc", 2), p);
    EXPECT_EQ(Header(p)->size, 20);
    EXPECT_EQ(pool->GetBytesInUse(1), 20);
    // 64 is the most this class holds; one byte more forces the move tested below.
    EXPECT_EQ(pool->Realloc(p, 64, "realloc", 3), p);
    EXPECT_EQ(pool->GetBytesInUse(1), 64);
    EXPECT_EQ(Header(p)->line, 3);

    pool->Realloc(p, 41, "realloc", 4);
    char* q = static_cast<char*>(pool->Realloc(p, 65, "realloc", 5));
    ASSERT_NE(q, p);
    EXPECT_EQ(ClassOfBlock(q), 2);
    // The whole 41 bytes are checked although the block was cut to 20 in between: resizing in
    // place leaves the contents of the tail alone.
    for (int i = 0; i < 41; i++)
        ASSERT_EQ(q[i], static_cast<char>(i + 1)) << i;
    // After the move the old block counts as released, and its header no longer names a size, file
    // or line.
    EXPECT_EQ(Header(p)->size, -1);
    EXPECT_EQ(Header(p)->fileIndex, -1);
    EXPECT_EQ(Header(p)->line, -1);
    EXPECT_EQ(pool->GetUsedCount(1), 0);
    EXPECT_EQ(pool->GetBytesInUse(1), 0);
    EXPECT_EQ(pool->GetBytesInUse(2), 65);
}

TEST_F(MemoryPool, ReallocOfNullIsAlloc)
{
    void* p = pool->Realloc(nullptr, 100, "null", 9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ClassOfBlock(p), 2);
    EXPECT_EQ(Header(p)->line, 9);
    EXPECT_STREQ(pool->GetFileName(Header(p)->fileIndex), "null");
}

TEST_F(MemoryPool, ReallocOfAReleasedBlockIsAlloc)
{
    // the released block already waits to be handed out again: claiming it in place would give it two holders
    void* p = pool->Alloc(40, "released", 1);
    pool->Free(p);
    void* q = pool->Realloc(p, 40, "released", 2);
    void* r = pool->Alloc(40, "released", 3);
    EXPECT_NE(q, r);
    EXPECT_EQ(Header(q)->line, 2);
    EXPECT_EQ(Header(r)->line, 3);
    EXPECT_EQ(pool->GetUsedCount(1), 2);
}

TEST_F(MemoryPool, ReleasingTwiceOrNullChangesNothing)
{
    void* p = pool->Alloc(10, "twice", 1);
    pool->Free(p);
    // The header already says -1, so the second release must stop there; otherwise the used count
    // would fall below zero and the slot could be handed out twice.
    pool->Free(p);
    pool->Free(nullptr);
    EXPECT_EQ(pool->GetUsedCount(0), 0);
    EXPECT_EQ(pool->GetBytesInUse(0), 0);
}

TEST_F(MemoryPool, ReleasingTwiceChangesNothingInAnyClass)
{
    struct
    {
        size_t bytes;
        int cls; // -1: outside the classes
    } cases[] = {{10, 0}, {5000, 8}, {0x4000000, 21}, {0x4000001, -1}, {0x6000000, -1}};
    for (const auto& c : cases)
    {
        // Earlier rounds leave their blocks claimed, so the second size outside the classes starts
        // from a total above zero and only the difference can be checked.
        int64_t outside = pool->GetOutsideBytes();
        // With one block held, a second release that was counted would show as 0 used blocks
        // instead of 1.
        pool->Alloc(c.bytes, "kept", 1); // the class holds one claimed block throughout
        void* p = pool->Alloc(c.bytes, "twice", 2);
        pool->Free(p);
        pool->Free(p); // the header is still the pool's to read, whatever the class
        EXPECT_EQ(Header(p)->size, -1) << c.bytes;
        if (c.cls >= 0)
        {
            EXPECT_EQ(pool->GetUsedCount(c.cls), 1) << c.bytes;
            EXPECT_EQ(pool->GetBytesInUse(c.cls), static_cast<int64_t>(c.bytes)) << c.bytes;
        }
        else
            EXPECT_EQ(pool->GetOutsideBytes() - outside, static_cast<int64_t>(c.bytes)) << c.bytes;
        // the block released twice is handed out once, and then to one holder only
        void* again = pool->Alloc(c.bytes, "again", 3);
        EXPECT_EQ(again, p) << c.bytes;
        // If the double release had listed the block twice, this request would receive p again.
        EXPECT_NE(pool->Alloc(c.bytes, "other", 4), p) << c.bytes;
    }
}

TEST_F(MemoryPool, FileNamesAreInternedUpTo256)
{
    std::vector<std::string> names;
    // 257 names are one more than the table takes.
    for (int i = 0; i < 257; i++)
        names.push_back("file" + std::to_string(i));
    std::vector<void*> blocks;
    for (int i = 0; i < 257; i++)
        blocks.push_back(pool->Alloc(8, names[i].c_str(), i));
    EXPECT_EQ(pool->GetFileNameCount(), 256);
    EXPECT_EQ(Header(blocks[255])->fileIndex, 255);
    // The name that no longer fits gets index 256, just past the stored ones, and the count stays
    // at 256.
    EXPECT_EQ(Header(blocks[256])->fileIndex, 256);
    EXPECT_STREQ(pool->GetFileName(255), "file255");

    // a known name is found again by its text, through any pointer
    std::string copy = names[17];
    EXPECT_EQ(Header(pool->Alloc(8, copy.c_str(), 0))->fileIndex, 17);
    // a reused buffer with a new text does not find the old entry
    std::string buffer = "file18";
    EXPECT_EQ(Header(pool->Alloc(8, buffer.c_str(), 0))->fileIndex, 18);
    // Index 5 is the 8 of file18, so the same address now reads file19. A lookup that trusted the
    // pointer alone would still answer 18.
    buffer[5] = '9';
    EXPECT_EQ(Header(pool->Alloc(8, buffer.c_str(), 0))->fileIndex, 19);
    EXPECT_EQ(pool->GetFileNameCount(), 256);
}

TEST_F(MemoryPool, LongFileNamesAreCut)
{
    std::string longName(300, 'x');
    void* p = pool->Alloc(8, longName.c_str(), 1);
    EXPECT_EQ(std::strlen(pool->GetFileName(Header(p)->fileIndex)), 255u);
    // The first 255 characters match and the tails differ, so both names are cut to the same text
    // and share an entry.
    std::string otherTail = std::string(255, 'x') + "yyy";
    EXPECT_EQ(Header(pool->Alloc(8, otherTail.c_str(), 2))->fileIndex, Header(p)->fileIndex);
    EXPECT_EQ(pool->GetFileNameCount(), 1);
}

TEST(MemoryPoolTeardown, WithBlocksStillClaimed)
{
    // Created with new so that the test decides when the destructor runs.
    cMemoryPool* pool = new cMemoryPool();
    // The sizes run from 0 to 99 * 37 = 3663 bytes and so reach classes 0 to 7.
    for (int i = 0; i < 100; i++)
        pool->Alloc(static_cast<size_t>(i) * 37, "teardown", i);
    // Releasing one of three blocks outside the classes leaves teardown a mix of released and
    // claimed ones to deal with.
    void* first = pool->Alloc(0x4000001, "teardown", 0);
    pool->Alloc(0x4000002, "teardown", 0);
    pool->Alloc(0x4000003, "teardown", 0);
    pool->Free(first);
    EXPECT_EQ(pool->GetOutsideBytes(), 0x4000002 + 0x4000003);
    delete pool; // the leak checker would report a block that teardown missed
}

TEST(MemoryPoolTeardown, LateRequestsAreServedOutsideTheClasses)
{
    cMemoryPool pool;
    void* early = pool.Alloc(100, "early", 1);
    pool.Teardown();
    pool.Free(early); // gone with the classes: ignored
    // Unlike a released block in a live pool, a block that went with the classes is not replaced
    // by a new one: the answer is null.
    EXPECT_EQ(pool.Realloc(early, 10, "late", 2), nullptr);
    // Ten bytes would normally come from class 0, but after Teardown even small requests go
    // outside the classes.
    char* late = static_cast<char*>(pool.Alloc(10, "late", 3));
    ASSERT_NE(late, nullptr);
    // Ten bytes are the nine characters and the terminating zero, which GetFileName's kind of
    // string comparison below relies on.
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
    auto work = [&pool](int seed)
    {
        std::vector<void*> held;
        for (int i = 0; i < 20000; i++)
        {
            // Sizes from 0 to 299 bytes keep both threads busy in the same classes, 0 to 4.
            held.push_back(pool.Alloc(static_cast<size_t>((i * 7 + seed) % 300), "threads", seed));
            if (held.size() > 50)
            {
                // Releasing the oldest block of a window of 50 means blocks do not go back in the
                // reverse order of their allocation.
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
    // The figures are read only after join, when no thread can still change them.
    for (int i = 0; i < pool.GetClassCount(); i++)
    {
        EXPECT_EQ(pool.GetUsedCount(i), 0) << i;
        EXPECT_EQ(pool.GetBytesInUse(i), 0) << i;
    }
}

TEST(MemoryPoolThreads, EachThreadReleasesTheOthersBlocks)
{
    // every block one thread allocates is checked, resized and released by the other; a block handed
    // to two holders at once, or written after its release, is caught here or by the sanitizer
    cMemoryPool pool;
    const int kBlocks = 20000;
    // mailbox[i] holds the blocks that thread i has to release; the other thread fills it.
    struct cMailbox
    {
        std::mutex lock;
        std::vector<unsigned char*> blocks;
    } mailbox[2];
    std::mutex liveLock;
    // The addresses somebody holds at the moment. An insert that finds its address already present
    // means the pool gave one block to two holders.
    std::set<void*> live;
    std::atomic<int> faults{0};
    // Counts the threads that may still post blocks, so that neither empties its mailbox for the
    // last time too early.
    std::atomic<int> producing{2};

    auto claim = [&](void* p)
    {
        std::lock_guard<std::mutex> guard(liveLock);
        if (!live.insert(p).second) faults++;
    };
    // Checks the marks its maker left in the first and last byte, grows every block whose size is
    // divisible by 3, and then frees it.
    auto release = [&](unsigned char* p)
    {
        int32_t size = Header(p)->size;
        if (size < 2 || p[0] != static_cast<unsigned char>(size) ||
            p[size - 1] != static_cast<unsigned char>(size >> 8))
            faults++;
        {
            std::lock_guard<std::mutex> guard(liveLock);
            // The address must leave the set before the block goes back to the pool. Afterwards
            // the other thread could receive and claim it at once, and a correct pool would be
            // reported as faulty.
            live.erase(p);
        }
        if (size % 3 == 0)
        {
            // grown by the thread that did not make it: moved to a larger class, or kept
            unsigned char* q =
                static_cast<unsigned char*>(pool.Realloc(p, static_cast<size_t>(size) * 2, "grown", size));
            if (q[0] != static_cast<unsigned char>(size)) faults++;
            claim(q);
            {
                std::lock_guard<std::mutex> guard(liveLock);
                live.erase(q);
            }
            p = q;
        }
        pool.Free(p);
    };
    auto work = [&](int self)
    {
        // Fixed but different seeds give the threads different, repeatable sequences of sizes.
        uint32_t seed = 17u + static_cast<uint32_t>(self);
        for (int i = 0; i < kBlocks; i++)
        {
            // The multiplication wraps modulo 2^32, which is defined for unsigned numbers.
            seed = seed * 1664525u + 1013904223u;
            // mostly cached classes, now and then one that always goes through the stock
            int32_t size = (seed >> 24) == 0 ? 40000 + static_cast<int32_t>(seed >> 16 & 0xff)
                                             : 2 + static_cast<int32_t>((seed >> 8) % 3000);
            // At least 2 bytes are requested, so the first and the last byte are different places
            // for the two marks.
            unsigned char* p =
                static_cast<unsigned char*>(pool.Alloc(static_cast<size_t>(size), "threads", self));
            claim(p);
            // The marks must be written before the block is posted; the mailbox lock then makes
            // them visible to the other thread.
            p[0] = static_cast<unsigned char>(size);
            p[size - 1] = static_cast<unsigned char>(size >> 8);
            {
                std::lock_guard<std::mutex> guard(mailbox[1 - self].lock);
                mailbox[1 - self].blocks.push_back(p);
            }
            // Takes a whole batch out under the lock and releases it afterwards, so the other
            // thread can go on posting meanwhile. Up to 64 blocks stay waiting and so live across
            // threads for a while.
            std::vector<unsigned char*> mine;
            {
                std::lock_guard<std::mutex> guard(mailbox[self].lock);
                if (mailbox[self].blocks.size() > 64) mine.swap(mailbox[self].blocks);
            }
            for (unsigned char* q : mine)
                release(q);
        }
        // First says that this thread posts no more, then waits for the other to say the same.
        // Emptying the mailbox before that could leave blocks behind that are posted later.
        producing--;
        while (producing.load() > 0)
            std::this_thread::yield();
        std::lock_guard<std::mutex> guard(mailbox[self].lock);
        for (unsigned char* q : mailbox[self].blocks)
            release(q);
        mailbox[self].blocks.clear();
    };
    std::thread other(work, 1);
    work(0);
    other.join();

    EXPECT_EQ(faults.load(), 0);
    EXPECT_TRUE(live.empty());
    for (int i = 0; i < pool.GetClassCount(); i++)
    {
        // the figures summed over both threads agree with the headers
        const cMemoryPool::cSizeClass& c = pool.GetClass(i);
        // Counts the claimed slots from the headers themselves, as a check on the totals that the
        // pool keeps.
        int claimed = 0;
        for (int s = 0; s < c.slotCount; s++)
            claimed += c.slots[s]->size != -1;
        EXPECT_EQ(claimed, 0) << i;
        EXPECT_EQ(pool.GetUsedCount(i), 0) << i;
        EXPECT_EQ(pool.GetBytesInUse(i), 0) << i;
    }
}

TEST(MemoryPoolGlobal, OperatorNewAndNewGoThroughThePool)
{
    const cMemoryPool& pool = cMemoryPool::Get();
    int* plain = new int(5);
    const cHeader* h = Header(plain);
    // Four bytes belong to class 0, which shows that plain new was served by the process-wide
    // pool.
    EXPECT_EQ(h->sizeClass, &pool.GetClass(0));
    EXPECT_EQ(h->size, static_cast<int32_t>(sizeof(int)));
    EXPECT_STREQ(pool.GetFileName(h->fileIndex), "operator new");
    delete plain;
    // The header pointer was taken before the delete and may still be read after it.
    EXPECT_EQ(h->size, -1);

    // This has to stay directly above the line with NEW, whose number it works out in advance;
    // nothing may come between them.
    int line = __LINE__ + 1;
    std::string* tagged = NEW std::string("tagged");
    EXPECT_EQ(Header(tagged)->line, line);
    EXPECT_STREQ(pool.GetFileName(Header(tagged)->fileIndex), __FILE__);
    delete tagged;

    char* array = NEW char[300];
    // 300 bytes need a block of 512, which is class 4.
    EXPECT_EQ(Header(array)->sizeClass, &pool.GetClass(4));
    delete[] array;

    std::vector<int> vector(1000);
    // 1000 ints of 4 bytes make 4000 and go into a block of 4096, class 7. The vector gets there
    // through the standard allocator and operator new.
    EXPECT_EQ(Header(vector.data())->sizeClass, &pool.GetClass(7));
}

TEST(MemoryPoolGlobal, AlignedAndNothrowForms)
{
    // An alignment above the default makes the compiler call the forms of operator new and delete
    // that take an alignment. The 16 bytes an ordinary block guarantees would not be enough.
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
    // With 256 bytes added, the size would wrap to 155 and a far too small block would come back
    // instead of null. The volatile keeps the compiler from working with the constant.
    volatile size_t wrapping = SIZE_MAX - 100; // wraps with the alignment's extra bytes
    EXPECT_EQ(::operator new(wrapping, std::align_val_t(256), std::nothrow), nullptr);

    int* nothrow = new (std::nothrow) int(1);
    EXPECT_NE(Header(nothrow)->sizeClass, nullptr);
    ::operator delete(nothrow, sizeof(int));
}

#if defined(__SANITIZE_ADDRESS__)
TEST(MemoryPoolSanitizerDeathTest, UseAfterFreeIsCaught)
{
    // This style runs the test program anew for the death test instead of continuing in a forked
    // copy, which matters once threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block stays in the pool's memory, so the sanitizer reports poisoned bytes and not a use
    // after free. The volatile pointer keeps the compiler from dropping the store.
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
    // Bytes 20 to 31 belong to the block but were not asked for, so touching the first of them
    // must already be reported.
    EXPECT_DEATH(
        {
            volatile char* p = NEW char[20]; // a 32-byte block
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
    // The block stays where it is and only its usable part shrinks: byte 9 remains open and byte
    // 10 is closed.
    pool.Realloc(p, 10, "shrink", 2);
    EXPECT_TRUE(__asan_address_is_poisoned(p + 10));
    EXPECT_FALSE(__asan_address_is_poisoned(p + 9));
    // Growing in place has to open the bytes again up to the new size, or the holder would be
    // stopped inside its own block.
    pool.Realloc(p, 64, "shrink", 3);
    EXPECT_FALSE(__asan_address_is_poisoned(p + 63));
    pool.Free(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
}
#endif
