// The one allocator behind every allocation of the engine's and the game's code: 22 classes of
// power-of-two blocks (32 bytes to 64 MiB) taken from the system heap once and recycled within their
// class for the life of the process, each claimed block tagged with the requesting source file and line.
// It does not report leaks, shrink, or return blocks to the system heap before process exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>

// The pool's lock: every holder keeps it for a few dozen instructions, so a waiter spins briefly and then
// yields, as a critical section with a spin count does, instead of sleeping in the kernel at once.
class cPoolLock
{
public:
    void lock();
    void unlock() { locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked{false};
};

class cMemoryPool
{
public:
    static const int kFileNameEntries = 256;    // entries of the file-name table
    static const int kFileNameLength = 256;     // characters per entry, NUL included
    static const int kFileNameNone = kFileNameEntries;   // file index of a name that found no entry

    struct cSizeClass;

    // Precedes every payload. On 64-bit the fields take 24 bytes; the header is padded to 32 so that
    // payloads are 16-byte aligned, and the padding is a guard zone under the address sanitizer.
    struct cBlockHeader
    {
        int32_t slotIndex;          // place in the class's slot array, or in the list of blocks outside the classes
        int32_t size;               // size requested by the current holder; -1 when free
        int32_t fileIndex;          // index in the file-name table; -1 when free
        int32_t line;               // source line of the request; -1 when free
        cSizeClass* sizeClass;      // owning class; null for a request above the largest class
        uint64_t guard;             // padding to 32 bytes
    };

    struct cSizeClass
    {
        int32_t blockSize;          // 32 << class index
        int32_t slotCount;          // blocks owned: 0, 1, 2, 4, 8 ...
        int32_t usedCount;          // blocks claimed
        int32_t cursor;             // slot where the next search for a free block starts
        cBlockHeader** slots;       // slotCount block pointers
        int64_t bytesInUse;         // sum of the sizes recorded in the claimed blocks
        uint64_t* freeBits;         // one bit per slot, set while the slot is free: the next-fit search skips 64 claimed slots at a time
    };

    cMemoryPool();
    ~cMemoryPool();                 // every block back to the system heap; nothing is reported
    cMemoryPool(const cMemoryPool&) = delete;
    cMemoryPool& operator=(const cMemoryPool&) = delete;

    static cMemoryPool& Get();      // the process's pool, built before ordinary static objects, torn down at exit
    void Teardown();                // what the destructor does; the process's pool runs it from an exit handler

    void* Alloc(size_t size, const char* file, int line);
    void* Realloc(void* p, size_t size, const char* file, int line);
    void Free(void* p);

    static int SizeClassBits(int64_t n);    // bit length of n - 1, at least 1
    static int ClassOf(size_t size);        // class index of a request; may exceed the last class for oversized requests

    // inspection, for tests and diagnostics; the caller holds no lock, so only a quiet pool reads consistently
    int GetClassCount() const { return classCount; }
    const cSizeClass& GetClass(int i) const { return *classes[i]; }
    int GetFileNameCount() const { return fileNameCount; }
    const char* GetFileName(int i) const { return fileNames[i]; }
    static const cBlockHeader* GetHeader(const void* payload)   // lies before the payload, outside what the holder sees
    {
        return reinterpret_cast<const cBlockHeader*>(reinterpret_cast<uintptr_t>(payload) - sizeof(cBlockHeader));
    }
    int64_t GetOutsideBytes() const { return outsideBytes; }   // bytes of requests above the largest class, served by the system heap

private:
    int InternFileName(const char* name);
    cBlockHeader* TakeFreeBlock(cSizeClass* c);
    bool GrowClass(cSizeClass* c, int n);
    void ClaimBlock(cBlockHeader* h, size_t size, int fileIndex, int line);
    void ReleaseBlock(cBlockHeader* h);
    void* AllocLocked(size_t size, const char* file, int line);
    void* AllocOutside(size_t size, int fileIndex, int line);
    bool IsLateBlock(const cBlockHeader* h) const;
    static void TeardownGlobal();

    int32_t smallestBlock;
    int32_t largestBlock;
    int32_t fileNameCount;
    int32_t classCount;
    cSizeClass** classes;
    char fileNames[kFileNameEntries][kFileNameLength];
    cPoolLock lock;

    // call sites pass the same literal again and again: remember where each pointer's name was filed
    struct cNameCacheEntry
    {
        const char* name;
        int32_t index;
    };
    static const int kNameCacheSize = 1024;
    cNameCacheEntry nameCache[kNameCacheSize];

    int64_t outsideBytes;
    cBlockHeader** outsideBlocks;   // requests above the largest class, so that teardown finds them
    int32_t outsideCount;
    int32_t outsideCapacity;
    bool tornDown;
};

// Object creation with its allocation site: NEW cFoo(args), NEW cFoo[n]; destroyed with a plain delete.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;

#define NEW new (__FILE__, __LINE__)
