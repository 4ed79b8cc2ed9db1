#include "base/cMemoryPool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#if defined(OSTRA_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

static_assert(sizeof(cMemoryPool::cBlockHeader) % 16 == 0, "payloads must stay 16-byte aligned");

namespace
{
const int32_t kFree = -1;
// the largest request the size field can record; bigger ones are refused
const size_t kLargestRequest = 0x7fffffff - sizeof(cMemoryPool::cBlockHeader);

inline char* PayloadOf(cMemoryPool::cBlockHeader* h)
{
    return reinterpret_cast<char*>(h + 1);
}

inline cMemoryPool::cBlockHeader* HeaderOf(void* p)
{
    return reinterpret_cast<cMemoryPool::cBlockHeader*>(reinterpret_cast<uintptr_t>(p) - sizeof(cMemoryPool::cBlockHeader));
}

// the sanitizer sees only what the holder asked for: the slack behind it and every free payload are poisoned
inline void ExposePayload(cMemoryPool::cBlockHeader* h, int32_t oldSize, int32_t newSize)
{
    char* p = PayloadOf(h);
    int32_t was = oldSize < 0 ? 0 : oldSize;
    int32_t now = newSize < 0 ? 0 : newSize;
    if (now > was)
        POOL_UNPOISON(p + was, now - was);
    else if (now < was)
        POOL_POISON(p + now, was - now);
}

inline void GuardHeader(cMemoryPool::cBlockHeader* h)
{
    POOL_POISON(&h->guard, sizeof(h->guard));
}

inline void UnguardHeader(cMemoryPool::cBlockHeader* h)
{
    POOL_UNPOISON(&h->guard, sizeof(h->guard));
}

alignas(cMemoryPool) unsigned char g_PoolStorage[sizeof(cMemoryPool)];

cMemoryPool* CreateGlobalPool()
{
    return new (g_PoolStorage) cMemoryPool();
}
}

void cPoolLock::lock()
{
    for (int spins = 0;; spins++)
    {
        if (!locked.load(std::memory_order_relaxed) && !locked.exchange(true, std::memory_order_acquire))
            return;
        if (spins < 64)
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        else
            std::this_thread::yield();
    }
}

int cMemoryPool::SizeClassBits(int64_t n)
{
    if (n <= 2)
        return 1;
    return 64 - __builtin_clzll(static_cast<uint64_t>(n - 1));
}

int cMemoryPool::ClassOf(size_t size)
{
    // a size that reads as negative in 64 bits is beyond every class, not a small request
    if (size > static_cast<size_t>(INT64_MAX))
        return 64 - SizeClassBits(32);
    int c = SizeClassBits(static_cast<int64_t>(size)) - SizeClassBits(32);
    return c < 0 ? 0 : c;
}

cMemoryPool::cMemoryPool()
    : smallestBlock(32), largestBlock(0x4000000), fileNameCount(0), classCount(0), classes(nullptr), outsideBytes(0), outsideBlocks(nullptr),
      outsideCount(0), outsideCapacity(0), tornDown(false)
{
    classCount = SizeClassBits(largestBlock) - SizeClassBits(smallestBlock) + 1;
    classes = static_cast<cSizeClass**>(std::malloc(sizeof(cSizeClass*) * classCount));
    for (int i = 0; i < classCount; i++)
    {
        cSizeClass* c = static_cast<cSizeClass*>(std::malloc(sizeof(cSizeClass)));
        c->blockSize = smallestBlock << i;
        c->slotCount = 0;
        c->usedCount = 0;
        c->cursor = 0;
        c->slots = nullptr;
        c->bytesInUse = 0;
        c->freeBits = nullptr;
        classes[i] = c;
    }
    std::memset(fileNames, 0, sizeof(fileNames));
    std::memset(nameCache, 0, sizeof(nameCache));
}

cMemoryPool::~cMemoryPool()
{
    Teardown();
}

// a second run finds no classes and returns only what was served after the first
void cMemoryPool::Teardown()
{
    tornDown = true;
    for (int i = 0; i < classCount; i++)
    {
        cSizeClass* c = classes[i];
        for (int s = 0; s < c->slotCount; s++)
        {
            cBlockHeader* h = c->slots[s];
            POOL_UNPOISON(h, sizeof(cBlockHeader) + c->blockSize);
            std::free(h);
        }
        std::free(c->slots);
        std::free(c->freeBits);
        std::free(c);
    }
    std::free(classes);
    classes = nullptr;
    classCount = 0;
    for (int i = 0; i < outsideCount; i++)
    {
        UnguardHeader(outsideBlocks[i]);
        std::free(outsideBlocks[i]);
    }
    std::free(outsideBlocks);
    outsideBlocks = nullptr;
    outsideCount = 0;
    outsideCapacity = 0;
    outsideBytes = 0;
}

void cMemoryPool::TeardownGlobal()
{
    // the object itself stays: releases that arrive from later exit handlers see the torn-down mark
    std::lock_guard<cPoolLock> guard(Get().lock);
    Get().Teardown();
}

cMemoryPool& cMemoryPool::Get()
{
    static cMemoryPool* pool = [] {
        cMemoryPool* p = CreateGlobalPool();
        std::atexit(TeardownGlobal);
        return p;
    }();
    return *pool;
}

namespace
{
// the pool is built before the program's ordinary static objects, so that its teardown, registered
// then, runs after all of their destructors
struct cEarlyPool
{
    cEarlyPool() { cMemoryPool::Get(); }
};
__attribute__((init_priority(101))) cEarlyPool s_EarlyPool;
}

int cMemoryPool::InternFileName(const char* name)
{
    if (!name)
        name = "";
    size_t slot = (reinterpret_cast<uintptr_t>(name) >> 3) & (kNameCacheSize - 1);
    cNameCacheEntry& cached = nameCache[slot];
    // a pointer seen before usually still holds the same text, but the text decides
    if (cached.name == name && std::strncmp(fileNames[cached.index], name, kFileNameLength - 1) == 0)
        return cached.index;

    int index = -1;
    for (int i = 0; i < fileNameCount; i++)
    {
        if (std::strncmp(fileNames[i], name, kFileNameLength - 1) == 0)
        {
            index = i;
            break;
        }
    }
    if (index < 0)
    {
        if (fileNameCount >= kFileNameEntries)
            return kFileNameNone;
        // names longer than an entry are cut; the cut name is what later requests match
        std::strncpy(fileNames[fileNameCount], name, kFileNameLength - 1);
        fileNames[fileNameCount][kFileNameLength - 1] = 0;
        index = fileNameCount++;
    }
    cached.name = name;
    cached.index = index;
    return index;
}

bool cMemoryPool::GrowClass(cSizeClass* c, int n)
{
    cBlockHeader** slots = static_cast<cBlockHeader**>(std::malloc(sizeof(cBlockHeader*) * n));
    size_t words = (static_cast<size_t>(n) + 63) / 64;
    uint64_t* freeBits = static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t)));
    if (!slots || !freeBits)
    {
        std::free(slots);
        std::free(freeBits);
        return false;
    }
    if (c->slotCount)
    {
        std::memcpy(slots, c->slots, sizeof(cBlockHeader*) * c->slotCount);
        std::memcpy(freeBits, c->freeBits, sizeof(uint64_t) * ((static_cast<size_t>(c->slotCount) + 63) / 64));
    }
    for (int i = c->slotCount; i < n; i++)
    {
        cBlockHeader* h = static_cast<cBlockHeader*>(std::malloc(sizeof(cBlockHeader) + c->blockSize));
        if (!h)
        {
            // out of system memory: give back what this growth took, the class stays as it was
            for (int k = c->slotCount; k < i; k++)
            {
                POOL_UNPOISON(slots[k], sizeof(cBlockHeader) + c->blockSize);
                std::free(slots[k]);
            }
            std::free(slots);
            std::free(freeBits);
            return false;
        }
        h->slotIndex = i;
        h->size = kFree;
        h->fileIndex = kFree;
        h->line = kFree;
        h->sizeClass = c;
        h->guard = 0;
        GuardHeader(h);
        POOL_POISON(PayloadOf(h), c->blockSize);
        slots[i] = h;
        freeBits[i >> 6] |= uint64_t(1) << (i & 63);
    }
    std::free(c->slots);
    std::free(c->freeBits);
    c->slots = slots;
    c->freeBits = freeBits;
    c->slotCount = n;
    if (c->cursor >= n)
        c->cursor = 0;
    return true;
}

cMemoryPool::cBlockHeader* cMemoryPool::TakeFreeBlock(cSizeClass* c)
{
    if (c->usedCount == c->slotCount && !GrowClass(c, c->slotCount ? c->slotCount * 2 : 1))
        return nullptr;
    // the free bits answer without touching the block's header, which is often out of the cache
    if (c->freeBits[c->cursor >> 6] & (uint64_t(1) << (c->cursor & 63)))
        return c->slots[c->cursor];

    // next fit: the first free slot after the cursor, wrapping to 0; one exists since used < slots
    int words = (c->slotCount + 63) / 64;
    int start = c->cursor + 1 == c->slotCount ? 0 : c->cursor + 1;
    int w = start >> 6;
    uint64_t bits = c->freeBits[w] & (~uint64_t(0) << (start & 63));
    for (int step = 0; step <= words; step++)
    {
        if (bits)
        {
            c->cursor = (w << 6) + __builtin_ctzll(bits);
            return c->slots[c->cursor];
        }
        w = w + 1 == words ? 0 : w + 1;
        bits = c->freeBits[w];
    }
    return nullptr;
}

void cMemoryPool::ClaimBlock(cBlockHeader* h, size_t size, int fileIndex, int line)
{
    cSizeClass* c = h->sizeClass;
    int32_t oldSize = h->size;
    if (oldSize == kFree)
    {
        c->usedCount++;
        c->freeBits[h->slotIndex >> 6] &= ~(uint64_t(1) << (h->slotIndex & 63));
    }
    else
        c->bytesInUse -= oldSize;
    c->bytesInUse += static_cast<int64_t>(size);
    h->size = static_cast<int32_t>(size);
    h->fileIndex = fileIndex;
    h->line = line;
    ExposePayload(h, oldSize, h->size);
}

void cMemoryPool::ReleaseBlock(cBlockHeader* h)
{
    if (h->size == kFree)
        return;
    cSizeClass* c = h->sizeClass;
    if (!c)
    {
        outsideBytes -= h->size;
        cBlockHeader* last = outsideBlocks[--outsideCount];
        outsideBlocks[h->slotIndex] = last;
        last->slotIndex = h->slotIndex;
        UnguardHeader(h);
        std::free(h);
        return;
    }
    c->usedCount--;
    c->bytesInUse -= h->size;
    c->freeBits[h->slotIndex >> 6] |= uint64_t(1) << (h->slotIndex & 63);
    ExposePayload(h, h->size, kFree);
    h->size = kFree;
    h->fileIndex = kFree;
    h->line = kFree;
}

// requests above the largest class are served by the system heap, outside the classes and their counters
void* cMemoryPool::AllocOutside(size_t size, int fileIndex, int line)
{
    if (size > kLargestRequest)
        return nullptr;
    if (outsideCount == outsideCapacity)
    {
        int capacity = outsideCapacity ? outsideCapacity * 2 : 16;
        cBlockHeader** grown = static_cast<cBlockHeader**>(std::realloc(outsideBlocks, sizeof(cBlockHeader*) * capacity));
        if (!grown)
            return nullptr;
        outsideBlocks = grown;
        outsideCapacity = capacity;
    }
    cBlockHeader* h = static_cast<cBlockHeader*>(std::malloc(sizeof(cBlockHeader) + size));
    if (!h)
        return nullptr;
    h->slotIndex = outsideCount;
    outsideBlocks[outsideCount++] = h;
    h->size = static_cast<int32_t>(size);
    h->fileIndex = fileIndex;
    h->line = line;
    h->sizeClass = nullptr;
    h->guard = 0;
    GuardHeader(h);
    outsideBytes += static_cast<int64_t>(size);
    return PayloadOf(h);
}

void* cMemoryPool::AllocLocked(size_t size, const char* file, int line)
{
    int index = ClassOf(size);
    int fileIndex = InternFileName(file);
    if (index >= classCount)
        return AllocOutside(size, fileIndex, line);
    cSizeClass* c = classes[index];
    cBlockHeader* h = TakeFreeBlock(c);
    if (!h)
        return nullptr;
    // a block just taken is free: claim it with stores only
    c->usedCount++;
    c->freeBits[c->cursor >> 6] &= ~(uint64_t(1) << (c->cursor & 63));     // the block stands at the cursor
    c->bytesInUse += static_cast<int64_t>(size);
    h->size = static_cast<int32_t>(size);
    h->fileIndex = fileIndex;
    h->line = line;
    ExposePayload(h, kFree, h->size);
    return PayloadOf(h);
}

// After the teardown the classes are gone (the class count is 0), so an exit handler that still
// allocates is served outside the classes; only those blocks can still be released or resized.
bool cMemoryPool::IsLateBlock(const cBlockHeader* h) const
{
    for (int i = 0; i < outsideCount; i++)
        if (outsideBlocks[i] == h)
            return true;
    return false;
}

void* cMemoryPool::Alloc(size_t size, const char* file, int line)
{
    std::lock_guard<cPoolLock> guard(lock);
    return AllocLocked(size, file, line);
}

void* cMemoryPool::Realloc(void* p, size_t size, const char* file, int line)
{
    std::lock_guard<cPoolLock> guard(lock);
    if (!p)
        return AllocLocked(size, file, line);
    if (tornDown && !IsLateBlock(HeaderOf(p)))
        return nullptr;     // its contents went back to the system heap with the classes

    cBlockHeader* h = HeaderOf(p);
    cSizeClass* c = h->sizeClass;
    if (c && static_cast<size_t>(c->blockSize) >= size)
    {
        ClaimBlock(h, size, InternFileName(file), line);
        return p;
    }
    if (!c && h->size >= 0 && static_cast<size_t>(h->size) >= size)
    {
        // a block outside the classes keeps its storage when it shrinks
        outsideBytes -= h->size - static_cast<int64_t>(size);
        h->size = static_cast<int32_t>(size);
        h->fileIndex = InternFileName(file);
        h->line = line;
        return p;
    }

    void* moved = AllocLocked(size, file, line);
    if (!moved)
        return nullptr;
    if (h->size > 0)
        std::memcpy(moved, p, static_cast<size_t>(h->size));
    ReleaseBlock(h);
    return moved;
}

void cMemoryPool::Free(void* p)
{
    if (!p)
        return;
    // the header is usually out of the cache: start fetching it before the lock is held
    __builtin_prefetch(HeaderOf(p), 1);
    std::lock_guard<cPoolLock> guard(lock);
    // releases from exit handlers that run after the teardown mostly find their memory already gone
    if (tornDown && !IsLateBlock(HeaderOf(p)))
        return;
    ReleaseBlock(HeaderOf(p));
}

// Every allocation of engine and game code goes through the pool: object creation with NEW passes its
// site, and the global operators (plain, array, sized, aligned, nothrow) replace the runtime's. This
// file defines both, so any program that creates an object takes the replacement with it; the build
// also asks for the anchor below so that no program that links the engine can miss it.
extern "C" const int ostra_pool_replaces_operator_new = 1;

namespace
{
const char* const kPlainNewSource = "operator new";

void* PoolNew(size_t size, const char* file, int line)
{
    void* p = cMemoryPool::Get().Alloc(size, file, line);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// over-aligned requests take align more bytes; the payload pointer sits just below the aligned one
void* PoolNewAligned(size_t size, std::align_val_t alignment, bool nothrow)
{
    size_t align = static_cast<size_t>(alignment);
    if (align <= alignof(std::max_align_t) || align <= 16)
        return nothrow ? cMemoryPool::Get().Alloc(size, kPlainNewSource, 0) : PoolNew(size, kPlainNewSource, 0);
    // a size that wraps with the extra bytes would get a block too small for it
    void* base = size <= SIZE_MAX - align ? cMemoryPool::Get().Alloc(size + align, kPlainNewSource, 0) : nullptr;
    if (!base)
    {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(base) + sizeof(void*) + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
    reinterpret_cast<void**>(aligned)[-1] = base;
    return reinterpret_cast<void*>(aligned);
}

void PoolDeleteAligned(void* p, std::align_val_t alignment)
{
    if (!p)
        return;
    if (static_cast<size_t>(alignment) <= alignof(std::max_align_t) || static_cast<size_t>(alignment) <= 16)
        cMemoryPool::Get().Free(p);
    else
        cMemoryPool::Get().Free(static_cast<void**>(p)[-1]);
}
}

void* operator new(size_t size, const char* file, int line)
{
    return PoolNew(size, file, line);
}

void* operator new[](size_t size, const char* file, int line)
{
    return PoolNew(size, file, line);
}

void operator delete(void* p, const char*, int) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete[](void* p, const char*, int) noexcept
{
    cMemoryPool::Get().Free(p);
}

void* operator new(size_t size)
{
    return PoolNew(size, kPlainNewSource, 0);
}

void* operator new[](size_t size)
{
    return PoolNew(size, kPlainNewSource, 0);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return cMemoryPool::Get().Alloc(size, kPlainNewSource, 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return cMemoryPool::Get().Alloc(size, kPlainNewSource, 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return PoolNewAligned(size, alignment, false);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return PoolNewAligned(size, alignment, false);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return PoolNewAligned(size, alignment, true);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return PoolNewAligned(size, alignment, true);
}

void operator delete(void* p) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete[](void* p) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete(void* p, size_t) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete(void* p, std::align_val_t alignment) noexcept
{
    PoolDeleteAligned(p, alignment);
}

void operator delete[](void* p, std::align_val_t alignment) noexcept
{
    PoolDeleteAligned(p, alignment);
}

void operator delete(void* p, size_t, std::align_val_t alignment) noexcept
{
    PoolDeleteAligned(p, alignment);
}

void operator delete[](void* p, size_t, std::align_val_t alignment) noexcept
{
    PoolDeleteAligned(p, alignment);
}

void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    PoolDeleteAligned(p, alignment);
}

void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    PoolDeleteAligned(p, alignment);
}
