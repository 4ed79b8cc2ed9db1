// The one allocator behind every allocation of the engine's and the game's code: 22 classes of
// power-of-two blocks (32 bytes to 64 MiB) taken from the system heap once and recycled within their
// class for the life of the process, each claimed block tagged with the requesting source file and line.
// It does not report leaks, shrink, or return blocks to the system heap before process exit.
//
// Each thread keeps a few free blocks of every small class for itself, so that most requests and
// releases touch no lock and no shared memory; it trades them with its class's shared stock in batches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The lock of a class's shared stock: every holder keeps it for a few dozen instructions, so a waiter
// spins briefly and then yields, as a critical section with a spin count does.
class cPoolLock
{
public:
    void lock();
    void unlock() { locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked{false};
};

// An allocation site, as NEW passes it: the source file and line, and the file's index in the pool's
// name table, found on the site's first request instead of on every one.
struct cAllocSite
{
    const char* file;
    int32_t line;
    std::atomic<uint64_t> resolved{0}; // pool id << 32 | file index; 0 until the first request
};

class cMemoryPool
{
public:
    static const int kFileNameEntries = 256;           // entries of the file-name table
    static const int kFileNameLength = 256;            // characters per entry, NUL included
    static const int kFileNameNone = kFileNameEntries; // file index of a name that found no entry
    static const int kClassLimit = 22;                 // classes from 32 bytes to 64 MiB

    struct cSizeClass;
    struct cThreadCache;

    // Precedes every payload. On 64-bit the fields take 24 bytes; the header is padded to 32 so that
    // payloads are 16-byte aligned, and the padding is a guard zone under the address sanitizer.
    struct cBlockHeader
    {
        int32_t slotIndex; // place in the class's slot array, or in the list of blocks outside the classes
        int32_t size;      // size requested by the current holder; -1 when free
        int32_t fileIndex; // index in the file-name table; -1 when free
        int32_t line;      // source line of the request; -1 when free
        cSizeClass* sizeClass; // owning class; null for a request above the largest class
        uint64_t guard;        // padding to 32 bytes
    };

    struct cSizeClass
    {
        int32_t blockSize;    // 32 << class index
        int32_t slotCount;    // blocks owned: 0, 1, 2, 4, 8 ...
        cBlockHeader** slots; // slotCount block pointers, in the order the blocks were made

        // the pool's own bookkeeping
        int32_t index; // class index
        int32_t
            cacheCapacity; // free blocks one thread keeps for itself; 0: every block goes through the stock
        cPoolLock stockLock;
        int32_t stockCount;
        cBlockHeader** stock; // free blocks no thread holds, room for slotCount; the last one is taken first
        std::mutex growLock;  // held while the class grows: a thread that waits for it sleeps
        void** slabs;         // one system-heap allocation per growth, carved into blocks
        int32_t slabCount;
        std::atomic<int64_t>
            sharedUsed; // figures of threads that ended, and of requests made without a cache
        std::atomic<int64_t> sharedBytes;
    };

    cMemoryPool();
    ~cMemoryPool(); // every block back to the system heap; nothing is reported
    cMemoryPool(const cMemoryPool&) = delete;
    cMemoryPool& operator=(const cMemoryPool&) = delete;

    static cMemoryPool& Get(); // the process's pool, built before ordinary static objects, torn down at exit
    void Teardown();           // what the destructor does; the process's pool runs it from an exit handler

    void* Alloc(size_t size, const char* file, int line);
    void* Alloc(size_t size, cAllocSite& site);
    void* Realloc(void* p, size_t size, const char* file, int line);
    void* Realloc(void* p, size_t size, cAllocSite& site);
    void Free(void* p);

    static int SizeClassBits(int64_t n); // bit length of n - 1, at least 1
    static int
    ClassOf(size_t size); // class index of a request; may exceed the last class for oversized requests

    // inspection, for tests and diagnostics; only a quiet pool reads consistently
    int GetClassCount() const { return classCount; }
    const cSizeClass& GetClass(int i) const { return *classes[i]; }
    int32_t GetUsedCount(int i) const;  // blocks of class i claimed, summed over every thread
    int64_t GetBytesInUse(int i) const; // sizes recorded in those blocks, summed over every thread
    int GetFileNameCount() const { return fileNameCount; }
    const char* GetFileName(int i) const { return fileNames[i]; }
    static const cBlockHeader*
    GetHeader(const void* payload) // lies before the payload, outside what the holder sees
    {
        return reinterpret_cast<const cBlockHeader*>(reinterpret_cast<uintptr_t>(payload) -
                                                     sizeof(cBlockHeader));
    }
    int64_t GetOutsideBytes() const; // bytes of requests above the largest class, served by the system heap

private:
    friend struct cThreadEnd;

    int InternFileName(const char* name);
    int SiteIndex(cAllocSite& site);
    void* AllocIndexed(size_t size, int fileIndex, int line);
    void* ReallocIndexed(void* p, size_t size, int fileIndex, int line);
    cThreadCache* Cache();
    cThreadCache* FindCache();
    void RetireCache(cThreadCache* cache);
    void CountClaim(cThreadCache* cache, cSizeClass* c, int32_t used, int64_t bytes);
    bool Refill(cThreadCache* cache, cSizeClass* c);
    void Drain(cThreadCache* cache, cSizeClass* c);
    bool GrowClass(cSizeClass* c);
    cBlockHeader* TakeShared(cSizeClass* c);
    void ReleaseShared(cThreadCache* cache, cBlockHeader* h);
    void* AllocOutside(size_t size, int fileIndex, int line);
    void ReleaseOutside(cBlockHeader* h);
    bool IsOutsideBlock(const cBlockHeader* h) const;
    static void TeardownGlobal();

    int32_t smallestBlock;
    int32_t largestBlock;
    int32_t fileNameCount;
    int32_t classCount;
    cSizeClass** classes;
    char fileNames[kFileNameEntries][kFileNameLength];
    std::mutex nameLock; // appending to the file-name table

    // call sites pass the same literal again and again: remember where each pointer's name was filed,
    // the pointer in the low 48 bits, the index above
    static const int kNameCacheSize = 1024;
    std::atomic<uint64_t> nameCache[kNameCacheSize];

    std::atomic<uint32_t> id; // unique among the process's pools; changes at teardown
    std::atomic<bool> tornDown;
    cThreadCache* caches; // one per thread that used the pool, under the caches' lock

    // requests above the largest class: kept for reuse as the classes' blocks are, so that teardown finds
    // them
    struct cOutsideBlock
    {
        cBlockHeader* header;
        size_t capacity; // payload bytes
    };
    mutable std::mutex outsideLock;
    int64_t outsideBytes;
    cOutsideBlock* outsideBlocks;
    int32_t outsideCount;
    int32_t outsideRoom;
};

// Object creation with its allocation site: NEW cFoo(args), NEW cFoo[n]; destroyed with a plain delete.
void* operator new(size_t size, cAllocSite& site);
void* operator new[](size_t size, cAllocSite& site);
void operator delete(void* p, cAllocSite& site) noexcept;
void operator delete[](void* p, cAllocSite& site) noexcept;
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;

#define NEW                                                                                                  \
    new (                                                                                                    \
        []() -> cAllocSite&                                                                                  \
        {                                                                                                    \
            static cAllocSite ostraSite{__FILE__, __LINE__};                                                 \
            return ostraSite;                                                                                \
        }())
