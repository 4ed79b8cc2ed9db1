#include "base/cMemoryPool.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#if defined(OSTRA_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define POOL_POISONS 1
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#define POOL_POISONS 0
#endif

static_assert(sizeof(cMemoryPool::cBlockHeader) % 16 == 0, "payloads must stay 16-byte aligned");

typedef cMemoryPool::cBlockHeader cBlockHeader;
typedef cMemoryPool::cSizeClass cSizeClass;

// One thread's free blocks of one pool, and the figures of what that thread claimed and released.
// Only the owning thread touches the blocks; the figures are read by anyone who sums them.
struct cMemoryPool::cThreadCache
{
    struct cBin
    {
        int32_t count;
        int32_t capacity;
        cBlockHeader** blocks;     // the last one is handed out first
        std::atomic<int64_t> used; // written by the owner only, so plain loads and stores suffice
        std::atomic<int64_t> bytes;
    };

    cMemoryPool* pool;
    uint32_t poolId;
    std::atomic<bool> detached; // the pool was torn down: only the owner still knows this cache
    cThreadCache* poolNext;     // in the pool's list, under the caches' lock
    cThreadCache* threadNext;   // in the owner's list
    cBin bins[kClassLimit];
};

namespace
{
const int32_t kFree = -1;
// the largest request the size field can record; bigger ones are refused
const size_t kLargestRequest = 0x7fffffff - sizeof(cBlockHeader);
const uint64_t kNamePointerBits = 0xffffffffffffull;

// under the sanitizer every block of a slab is followed by a poisoned gap, so that writing past a full
// payload is caught before it reaches the next block's header
const size_t kSlabGap = POOL_POISONS ? 16 : 0;

// the pool's caches are registered, retired at thread end and detached at teardown under this lock
std::mutex g_CacheLock;
std::atomic<uint32_t> g_NextPoolId{1};

uint32_t NewPoolId()
{
    uint32_t id = g_NextPoolId.fetch_add(1, std::memory_order_relaxed);
    return id ? id : g_NextPoolId.fetch_add(1, std::memory_order_relaxed);
}

// kept free of destructors, so that it still reads sensibly after the thread's exit handlers ran
struct cThreadState
{
    uint32_t recentId; // the pool whose cache was used last
    cMemoryPool::cThreadCache* recent;
    cMemoryPool::cThreadCache* caches; // every cache of this thread
    bool retired;                      // the thread is ending: no more caches
};
thread_local cThreadState t_State;

inline char* PayloadOf(cBlockHeader* h)
{
    return reinterpret_cast<char*>(h + 1);
}

inline cBlockHeader* HeaderOf(void* p)
{
    return reinterpret_cast<cBlockHeader*>(reinterpret_cast<uintptr_t>(p) - sizeof(cBlockHeader));
}

// the sanitizer sees only what the holder asked for: the slack behind it and every free payload are poisoned
inline void ExposePayload(cBlockHeader* h, int32_t oldSize, int32_t newSize)
{
    char* p = PayloadOf(h);
    int32_t was = oldSize < 0 ? 0 : oldSize;
    int32_t now = newSize < 0 ? 0 : newSize;
    if (now > was)
        POOL_UNPOISON(p + was, now - was);
    else if (now < was)
        POOL_POISON(p + now, was - now);
}

inline void GuardHeader(cBlockHeader* h)
{
    POOL_POISON(&h->guard, sizeof(h->guard));
}

inline void UnguardHeader(cBlockHeader* h)
{
    POOL_UNPOISON(&h->guard, sizeof(h->guard));
}

inline void Claim(cBlockHeader* h, size_t size, int fileIndex, int line)
{
    h->size = static_cast<int32_t>(size);
    h->fileIndex = fileIndex;
    h->line = line;
    ExposePayload(h, kFree, h->size);
}

inline void Unclaim(cBlockHeader* h)
{
    ExposePayload(h, h->size, kFree);
    h->size = kFree;
    h->fileIndex = kFree;
    h->line = kFree;
}

inline void Add(std::atomic<int64_t>& figure, int64_t delta)
{
    figure.store(figure.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// small blocks are cached per thread, up to 128 KiB of each class; large ones always go through the stock
int CacheCapacity(int32_t blockSize)
{
    if (blockSize > 32 * 1024) return 0;
    int n = 128 * 1024 / blockSize;
    return n > 128 ? 128 : n;
}

alignas(cMemoryPool) unsigned char g_PoolStorage[sizeof(cMemoryPool)];
cMemoryPool* g_Pool;
} // namespace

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
    if (n <= 2) return 1;
    return 64 - __builtin_clzll(static_cast<uint64_t>(n - 1));
}

int cMemoryPool::ClassOf(size_t size)
{
    // a size that reads as negative in 64 bits is beyond every class, not a small request
    if (size > static_cast<size_t>(INT64_MAX)) return 64 - SizeClassBits(32);
    int c = SizeClassBits(static_cast<int64_t>(size)) - SizeClassBits(32);
    return c < 0 ? 0 : c;
}

cMemoryPool::cMemoryPool()
    : smallestBlock(32), largestBlock(0x4000000), fileNameCount(0), classCount(0), classes(nullptr),
      id(NewPoolId()), tornDown(false), caches(nullptr), outsideBytes(0), outsideBlocks(nullptr),
      outsideCount(0), outsideRoom(0)
{
    classCount = SizeClassBits(largestBlock) - SizeClassBits(smallestBlock) + 1;
    classes = static_cast<cSizeClass**>(std::malloc(sizeof(cSizeClass*) * classCount));
    for (int i = 0; i < classCount; i++)
    {
        cSizeClass* c = new (std::malloc(sizeof(cSizeClass))) cSizeClass;
        c->blockSize = smallestBlock << i;
        c->slotCount = 0;
        c->slots = nullptr;
        c->index = i;
        c->cacheCapacity = CacheCapacity(c->blockSize);
        c->stockCount = 0;
        c->stock = nullptr;
        c->slabs = nullptr;
        c->slabCount = 0;
        c->sharedUsed.store(0, std::memory_order_relaxed);
        c->sharedBytes.store(0, std::memory_order_relaxed);
        classes[i] = c;
    }
    std::memset(fileNames, 0, sizeof(fileNames));
    for (auto& entry : nameCache)
        entry.store(0, std::memory_order_relaxed);
}

cMemoryPool::~cMemoryPool()
{
    Teardown();
}

// a second run finds no classes and returns only what was served after the first
void cMemoryPool::Teardown()
{
    {
        // threads that still hold a cache of this pool free it themselves, without touching the pool
        std::lock_guard<std::mutex> guard(g_CacheLock);
        for (cThreadCache* cache = caches; cache; cache = cache->poolNext)
            cache->detached.store(true, std::memory_order_release);
        caches = nullptr;
        tornDown.store(true, std::memory_order_relaxed);
        id.store(NewPoolId(), std::memory_order_relaxed);
    }
    for (int i = 0; i < classCount; i++)
    {
        cSizeClass* c = classes[i];
        size_t stride = sizeof(cBlockHeader) + c->blockSize + kSlabGap;
        // growth k made slab k; the slabs hold the blocks in slot order, 1, 1, 2, 4 ... at a time
        int32_t made = 0;
        for (int s = 0; s < c->slabCount; s++)
        {
            int32_t blocks = made ? made : 1;
            POOL_UNPOISON(c->slabs[s], stride * blocks);
            std::free(c->slabs[s]);
            made += blocks;
        }
        std::free(c->slabs);
        std::free(c->slots);
        std::free(c->stock);
        c->~cSizeClass();
        std::free(c);
    }
    std::free(classes);
    classes = nullptr;
    classCount = 0;
    std::lock_guard<std::mutex> guard(outsideLock);
    for (int i = 0; i < outsideCount; i++)
    {
        cBlockHeader* h = outsideBlocks[i].header;
        POOL_UNPOISON(h, sizeof(cBlockHeader) + outsideBlocks[i].capacity);
        std::free(h);
    }
    std::free(outsideBlocks);
    outsideBlocks = nullptr;
    outsideCount = 0;
    outsideRoom = 0;
    outsideBytes = 0;
}

void cMemoryPool::TeardownGlobal()
{
    // the object itself stays: releases that arrive from later exit handlers see the torn-down mark
    Get().Teardown();
}

cMemoryPool& cMemoryPool::Get()
{
    if (__builtin_expect(g_Pool != nullptr, 1)) return *g_Pool;
    // the first request of the process, made during static initialisation, before any second thread runs
    g_Pool = new (g_PoolStorage) cMemoryPool();
    std::atexit(TeardownGlobal);
    return *g_Pool;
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
} // namespace

// Ends a thread's use of every pool: its cached blocks go back to their stocks and its figures are
// folded into the classes. The thread may still allocate afterwards (later exit handlers), uncached.
struct cThreadEnd
{
    bool armed = false;
    ~cThreadEnd()
    {
        cThreadState& state = t_State;
        state.retired = true;
        state.recentId = 0;
        state.recent = nullptr;
        while (cMemoryPool::cThreadCache* cache = state.caches)
        {
            state.caches = cache->threadNext;
            {
                std::lock_guard<std::mutex> guard(g_CacheLock);
                if (!cache->detached.load(std::memory_order_acquire)) cache->pool->RetireCache(cache);
            }
            std::free(cache);
        }
    }
};

namespace
{
thread_local cThreadEnd t_End;
}

inline cMemoryPool::cThreadCache* cMemoryPool::Cache()
{
    cThreadState& state = t_State;
    if (__builtin_expect(state.recentId == id.load(std::memory_order_relaxed), 1)) return state.recent;
    return FindCache();
}

cMemoryPool::cThreadCache* cMemoryPool::FindCache()
{
    cThreadState& state = t_State;
    if (state.retired || tornDown.load(std::memory_order_relaxed)) return nullptr;
    uint32_t poolId = id.load(std::memory_order_relaxed);
    cThreadCache** link = &state.caches;
    while (cThreadCache* cache = *link)
    {
        if (cache->detached.load(std::memory_order_acquire))
        {
            *link = cache->threadNext;
            if (state.recent == cache)
            {
                state.recent = nullptr;
                state.recentId = 0;
            }
            std::free(cache);
            continue;
        }
        if (cache->poolId == poolId)
        {
            state.recentId = poolId;
            state.recent = cache;
            return cache;
        }
        link = &cache->threadNext;
    }

    size_t pointers = 0;
    for (int i = 0; i < classCount; i++)
        pointers += classes[i]->cacheCapacity;
    void* memory = std::malloc(sizeof(cThreadCache) + pointers * sizeof(cBlockHeader*));
    if (!memory) return nullptr;
    cThreadCache* cache = new (memory) cThreadCache;
    cBlockHeader** blocks = reinterpret_cast<cBlockHeader**>(cache + 1);
    for (int i = 0; i < kClassLimit; i++)
    {
        cThreadCache::cBin& bin = cache->bins[i];
        bin.count = 0;
        bin.capacity = i < classCount ? classes[i]->cacheCapacity : 0;
        bin.blocks = blocks;
        blocks += bin.capacity;
        bin.used.store(0, std::memory_order_relaxed);
        bin.bytes.store(0, std::memory_order_relaxed);
    }
    cache->pool = this;
    cache->poolId = poolId;
    cache->detached.store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(g_CacheLock);
        cache->poolNext = caches;
        caches = cache;
    }
    cache->threadNext = state.caches;
    state.caches = cache;
    t_End.armed = true; // registers the thread's end
    state.recentId = poolId;
    state.recent = cache;
    return cache;
}

// under the caches' lock
void cMemoryPool::RetireCache(cThreadCache* cache)
{
    for (int i = 0; i < classCount; i++)
    {
        cSizeClass* c = classes[i];
        cThreadCache::cBin& bin = cache->bins[i];
        if (bin.count)
        {
            std::lock_guard<cPoolLock> guard(c->stockLock);
            std::memcpy(c->stock + c->stockCount, bin.blocks, sizeof(cBlockHeader*) * bin.count);
            c->stockCount += bin.count;
            bin.count = 0;
        }
        c->sharedUsed.fetch_add(bin.used.load(std::memory_order_relaxed), std::memory_order_relaxed);
        c->sharedBytes.fetch_add(bin.bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    for (cThreadCache** link = &caches; *link; link = &(*link)->poolNext)
    {
        if (*link == cache)
        {
            *link = cache->poolNext;
            break;
        }
    }
}

int32_t cMemoryPool::GetUsedCount(int i) const
{
    std::lock_guard<std::mutex> guard(g_CacheLock);
    int64_t used = classes[i]->sharedUsed.load(std::memory_order_relaxed);
    for (const cThreadCache* cache = caches; cache; cache = cache->poolNext)
        used += cache->bins[i].used.load(std::memory_order_relaxed);
    return static_cast<int32_t>(used);
}

int64_t cMemoryPool::GetBytesInUse(int i) const
{
    std::lock_guard<std::mutex> guard(g_CacheLock);
    int64_t bytes = classes[i]->sharedBytes.load(std::memory_order_relaxed);
    for (const cThreadCache* cache = caches; cache; cache = cache->poolNext)
        bytes += cache->bins[i].bytes.load(std::memory_order_relaxed);
    return bytes;
}

int64_t cMemoryPool::GetOutsideBytes() const
{
    std::lock_guard<std::mutex> guard(outsideLock);
    return outsideBytes;
}

int cMemoryPool::InternFileName(const char* name)
{
    if (!name) name = "";
    uintptr_t address = reinterpret_cast<uintptr_t>(name);
    std::atomic<uint64_t>& cached = nameCache[(address >> 3) & (kNameCacheSize - 1)];
    uint64_t word = cached.load(std::memory_order_acquire);
    // a pointer seen before usually still holds the same text, but the text decides
    if ((word & kNamePointerBits) == address)
    {
        int index = static_cast<int>(word >> 48);
        if (std::strncmp(fileNames[index], name, kFileNameLength - 1) == 0) return index;
    }

    int index = -1;
    {
        std::lock_guard<std::mutex> guard(nameLock);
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
            if (fileNameCount >= kFileNameEntries) return kFileNameNone;
            // names longer than an entry are cut; the cut name is what later requests match
            std::strncpy(fileNames[fileNameCount], name, kFileNameLength - 1);
            fileNames[fileNameCount][kFileNameLength - 1] = 0;
            index = fileNameCount++;
        }
    }
    if ((address & ~kNamePointerBits) == 0)
        cached.store(address | (static_cast<uint64_t>(index) << 48), std::memory_order_release);
    return index;
}

// a site's name is a literal of the program: once filed, its index stays right for the pool's life
inline int cMemoryPool::SiteIndex(cAllocSite& site)
{
    uint64_t poolId = id.load(std::memory_order_relaxed);
    uint64_t word = site.resolved.load(std::memory_order_relaxed);
    if (__builtin_expect((word >> 32) == poolId, 1)) return static_cast<int>(word & 0xffffffffu);
    int index = InternFileName(site.file);
    site.resolved.store((poolId << 32) | static_cast<uint32_t>(index), std::memory_order_relaxed);
    return index;
}

// Doubles the class, carving the new blocks from one slab. The stock's lock is held only to hand the
// new blocks over, so other threads keep releasing into the class meanwhile; a thread that also finds
// the class empty waits for this growth asleep and then takes from it.
bool cMemoryPool::GrowClass(cSizeClass* c)
{
    std::lock_guard<std::mutex> growing(c->growLock);
    {
        std::lock_guard<cPoolLock> guard(c->stockLock);
        if (c->stockCount > 0) return true;
    }
    int32_t old = c->slotCount;
    if (old > (INT32_MAX >> 1)) return false;
    int32_t n = old ? old * 2 : 1;
    int32_t added = n - old;
    size_t stride = sizeof(cBlockHeader) + c->blockSize + kSlabGap;
    if (static_cast<size_t>(added) > SIZE_MAX / stride) return false;
    cBlockHeader** slots = static_cast<cBlockHeader**>(std::malloc(sizeof(cBlockHeader*) * n));
    cBlockHeader** stock = static_cast<cBlockHeader**>(std::malloc(sizeof(cBlockHeader*) * n));
    void** slabs = static_cast<void**>(std::realloc(c->slabs, sizeof(void*) * (c->slabCount + 1)));
    if (slabs) c->slabs = slabs;
    char* slab = static_cast<char*>(slots && stock && slabs ? std::malloc(stride * added) : nullptr);
    if (!slab)
    {
        // out of system memory: the class stays as it was
        std::free(slots);
        std::free(stock);
        return false;
    }
    c->slabs[c->slabCount++] = slab;
    POOL_POISON(slab, stride * added);
    if (old) std::memcpy(slots, c->slots, sizeof(cBlockHeader*) * old);
    for (int32_t i = old; i < n; i++)
    {
        cBlockHeader* h = reinterpret_cast<cBlockHeader*>(slab + stride * (i - old));
        POOL_UNPOISON(h, offsetof(cBlockHeader, guard));
        h->slotIndex = i;
        h->size = kFree;
        h->fileIndex = kFree;
        h->line = kFree;
        h->sizeClass = c;
        slots[i] = h;
    }
    cBlockHeader** oldSlots = c->slots;
    cBlockHeader** oldStock;
    {
        std::lock_guard<cPoolLock> guard(c->stockLock);
        if (c->stockCount) std::memcpy(stock, c->stock, sizeof(cBlockHeader*) * c->stockCount);
        // the first new slot is taken first
        for (int32_t i = n - 1; i >= old; i--)
            stock[c->stockCount++] = slots[i];
        oldStock = c->stock;
        c->stock = stock;
        c->slots = slots;
        c->slotCount = n;
    }
    std::free(oldSlots);
    std::free(oldStock);
    return true;
}

bool cMemoryPool::Refill(cThreadCache* cache, cSizeClass* c)
{
    cThreadCache::cBin& bin = cache->bins[c->index];
    if (!bin.capacity) return false;
    int32_t want = bin.capacity > 1 ? bin.capacity / 2 : 1;
    for (;;)
    {
        {
            std::lock_guard<cPoolLock> guard(c->stockLock);
            int32_t n = c->stockCount < want ? c->stockCount : want;
            if (n)
            {
                // the stock's last block stays the next one handed out
                c->stockCount -= n;
                std::memcpy(bin.blocks, c->stock + c->stockCount, sizeof(cBlockHeader*) * n);
                bin.count = n;
                return true;
            }
        }
        if (!GrowClass(c)) return false;
    }
}

// the older half of a full cache goes back to the stock; the blocks released last stay
void cMemoryPool::Drain(cThreadCache* cache, cSizeClass* c)
{
    cThreadCache::cBin& bin = cache->bins[c->index];
    int32_t n = bin.count > 1 ? bin.count / 2 : bin.count;
    {
        std::lock_guard<cPoolLock> guard(c->stockLock);
        std::memcpy(c->stock + c->stockCount, bin.blocks, sizeof(cBlockHeader*) * n);
        c->stockCount += n;
    }
    bin.count -= n;
    std::memmove(bin.blocks, bin.blocks + n, sizeof(cBlockHeader*) * bin.count);
}

cBlockHeader* cMemoryPool::TakeShared(cSizeClass* c)
{
    for (;;)
    {
        {
            std::lock_guard<cPoolLock> guard(c->stockLock);
            if (c->stockCount) return c->stock[--c->stockCount];
        }
        if (!GrowClass(c)) return nullptr;
    }
}

inline void cMemoryPool::CountClaim(cThreadCache* cache, cSizeClass* c, int32_t used, int64_t bytes)
{
    if (cache)
    {
        cThreadCache::cBin& bin = cache->bins[c->index];
        Add(bin.used, used);
        Add(bin.bytes, bytes);
    }
    else
    {
        c->sharedUsed.fetch_add(used, std::memory_order_relaxed);
        c->sharedBytes.fetch_add(bytes, std::memory_order_relaxed);
    }
}

// a block that no thread's cache takes goes straight to the stock; the figures stay with the thread if it has
// a cache
void cMemoryPool::ReleaseShared(cThreadCache* cache, cBlockHeader* h)
{
    cSizeClass* c = h->sizeClass;
    std::lock_guard<cPoolLock> guard(c->stockLock);
    // a block released by two threads at once must not enter the stock twice
    if (h->size == kFree || c->stockCount >= c->slotCount) return;
    CountClaim(cache, c, -1, -static_cast<int64_t>(h->size));
    Unclaim(h);
    c->stock[c->stockCount++] = h;
}

// Requests above the largest class are served by the system heap, outside the classes and their
// figures. Their blocks are kept for reuse as well, in capacities of powers of two, so that a block
// released twice still has its header and a growing request keeps its block for a while.
void* cMemoryPool::AllocOutside(size_t size, int fileIndex, int line)
{
    if (size > kLargestRequest) return nullptr;
    std::lock_guard<std::mutex> guard(outsideLock);
    int best = -1;
    for (int i = 0; i < outsideCount; i++)
    {
        const cOutsideBlock& b = outsideBlocks[i];
        if (b.header->size == kFree && b.capacity >= size &&
            (best < 0 || b.capacity < outsideBlocks[best].capacity))
            best = i;
    }
    cBlockHeader* h;
    if (best >= 0)
        h = outsideBlocks[best].header;
    else
    {
        if (outsideCount == outsideRoom)
        {
            int room = outsideRoom ? outsideRoom * 2 : 16;
            cOutsideBlock* grown =
                static_cast<cOutsideBlock*>(std::realloc(outsideBlocks, sizeof(cOutsideBlock) * room));
            if (!grown) return nullptr;
            outsideBlocks = grown;
            outsideRoom = room;
        }
        size_t capacity = 32;
        while (capacity < size)
            capacity *= 2;
        if (capacity > kLargestRequest) capacity = kLargestRequest;
        h = static_cast<cBlockHeader*>(std::malloc(sizeof(cBlockHeader) + capacity));
        if (!h) return nullptr;
        POOL_POISON(PayloadOf(h), capacity);
        h->slotIndex = outsideCount;
        h->size = kFree;
        h->sizeClass = nullptr;
        GuardHeader(h);
        outsideBlocks[outsideCount++] = {h, capacity};
    }
    Claim(h, size, fileIndex, line);
    outsideBytes += static_cast<int64_t>(size);
    return PayloadOf(h);
}

void cMemoryPool::ReleaseOutside(cBlockHeader* h)
{
    std::lock_guard<std::mutex> guard(outsideLock);
    if (h->size == kFree) return;
    outsideBytes -= h->size;
    Unclaim(h);
}

// After the teardown the classes are gone (the class count is 0), so an exit handler that still
// allocates is served outside the classes; only those blocks can still be released or resized.
bool cMemoryPool::IsOutsideBlock(const cBlockHeader* h) const
{
    std::lock_guard<std::mutex> guard(outsideLock);
    for (int i = 0; i < outsideCount; i++)
        if (outsideBlocks[i].header == h) return true;
    return false;
}

inline void* cMemoryPool::AllocIndexed(size_t size, int fileIndex, int line)
{
    int index = ClassOf(size);
    if (__builtin_expect(index >= classCount, 0)) return AllocOutside(size, fileIndex, line);
    cThreadCache* cache = Cache();
    cBlockHeader* h;
    if (__builtin_expect(cache != nullptr, 1))
    {
        cThreadCache::cBin& bin = cache->bins[index];
        if (__builtin_expect(bin.count > 0, 1) || Refill(cache, classes[index]))
            h = bin.blocks[--bin.count];
        else if (!(h = TakeShared(classes[index])))
            return nullptr;
        Add(bin.used, 1);
        Add(bin.bytes, static_cast<int64_t>(size));
    }
    else
    {
        if (!(h = TakeShared(classes[index]))) return nullptr;
        CountClaim(nullptr, classes[index], 1, static_cast<int64_t>(size));
    }
    Claim(h, size, fileIndex, line);
    return PayloadOf(h);
}

void* cMemoryPool::ReallocIndexed(void* p, size_t size, int fileIndex, int line)
{
    if (!p) return AllocIndexed(size, fileIndex, line);
    cBlockHeader* h = HeaderOf(p);
    if (tornDown.load(std::memory_order_relaxed) && !IsOutsideBlock(h))
        return nullptr; // its contents went back to the system heap with the classes

    cSizeClass* c = h->sizeClass;
    int32_t oldSize = h->size;
    // a released block may already sit in another thread's cache: it is no longer the caller's to keep
    if (oldSize == kFree) return AllocIndexed(size, fileIndex, line);
    if (c && static_cast<size_t>(c->blockSize) >= size)
    {
        CountClaim(Cache(), c, 0, static_cast<int64_t>(size) - oldSize);
        h->size = static_cast<int32_t>(size);
        h->fileIndex = fileIndex;
        h->line = line;
        ExposePayload(h, oldSize, h->size);
        return p;
    }
    if (!c)
    {
        // a block outside the classes keeps its storage while the request fits its capacity
        std::lock_guard<std::mutex> guard(outsideLock);
        if (outsideBlocks[h->slotIndex].capacity >= size)
        {
            outsideBytes += static_cast<int64_t>(size) - oldSize;
            h->size = static_cast<int32_t>(size);
            h->fileIndex = fileIndex;
            h->line = line;
            ExposePayload(h, oldSize, h->size);
            return p;
        }
    }

    void* moved = AllocIndexed(size, fileIndex, line);
    if (!moved) return nullptr;
    std::memcpy(moved, p, static_cast<size_t>(oldSize));
    Free(p);
    return moved;
}

void* cMemoryPool::Alloc(size_t size, const char* file, int line)
{
    return AllocIndexed(size, InternFileName(file), line);
}

void* cMemoryPool::Alloc(size_t size, cAllocSite& site)
{
    return AllocIndexed(size, SiteIndex(site), site.line);
}

void* cMemoryPool::Realloc(void* p, size_t size, const char* file, int line)
{
    return ReallocIndexed(p, size, InternFileName(file), line);
}

void* cMemoryPool::Realloc(void* p, size_t size, cAllocSite& site)
{
    return ReallocIndexed(p, size, SiteIndex(site), site.line);
}

void cMemoryPool::Free(void* p)
{
    if (!p) return;
    cBlockHeader* h = HeaderOf(p);
    if (__builtin_expect(tornDown.load(std::memory_order_relaxed), 0))
    {
        // releases from exit handlers that run after the teardown mostly find their memory already gone
        if (IsOutsideBlock(h)) ReleaseOutside(h);
        return;
    }
    if (h->size == kFree) return;
    cSizeClass* c = h->sizeClass;
    if (__builtin_expect(!c, 0))
    {
        ReleaseOutside(h);
        return;
    }
    cThreadCache* cache = Cache();
    if (__builtin_expect(!cache || !c->cacheCapacity, 0))
    {
        ReleaseShared(cache, h);
        return;
    }
    cThreadCache::cBin& bin = cache->bins[c->index];
    if (__builtin_expect(bin.count == bin.capacity, 0)) Drain(cache, c);
    CountClaim(cache, c, -1, -static_cast<int64_t>(h->size));
    Unclaim(h);
    bin.blocks[bin.count++] = h;
}

// Every allocation of engine and game code goes through the pool: object creation with NEW passes its
// site, and the global operators (plain, array, sized, aligned, nothrow) replace the runtime's. This
// file defines both, so any program that creates an object takes the replacement with it; the build
// also asks for the anchor below so that no program that links the engine can miss it.
extern "C" const int ostra_pool_replaces_operator_new = 1;

namespace
{
cAllocSite s_PlainNew{"operator new", 0};

inline void* PoolNew(size_t size, cAllocSite& site)
{
    void* p = cMemoryPool::Get().Alloc(size, site);
    if (__builtin_expect(!p, 0)) throw std::bad_alloc();
    return p;
}

// over-aligned requests take align more bytes; the payload pointer sits just below the aligned one
void* PoolNewAligned(size_t size, std::align_val_t alignment, bool nothrow)
{
    size_t align = static_cast<size_t>(alignment);
    if (align <= alignof(std::max_align_t) || align <= 16)
        return nothrow ? cMemoryPool::Get().Alloc(size, s_PlainNew) : PoolNew(size, s_PlainNew);
    // a size that wraps with the extra bytes would get a block too small for it
    void* base = size <= SIZE_MAX - align ? cMemoryPool::Get().Alloc(size + align, s_PlainNew) : nullptr;
    if (!base)
    {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(base) + sizeof(void*) + align - 1) &
                        ~(static_cast<uintptr_t>(align) - 1);
    reinterpret_cast<void**>(aligned)[-1] = base;
    return reinterpret_cast<void*>(aligned);
}

void PoolDeleteAligned(void* p, std::align_val_t alignment)
{
    if (!p) return;
    if (static_cast<size_t>(alignment) <= alignof(std::max_align_t) || static_cast<size_t>(alignment) <= 16)
        cMemoryPool::Get().Free(p);
    else
        cMemoryPool::Get().Free(static_cast<void**>(p)[-1]);
}
} // namespace

void* operator new(size_t size, cAllocSite& site)
{
    return PoolNew(size, site);
}

void* operator new[](size_t size, cAllocSite& site)
{
    return PoolNew(size, site);
}

void operator delete(void* p, cAllocSite&) noexcept
{
    cMemoryPool::Get().Free(p);
}

void operator delete[](void* p, cAllocSite&) noexcept
{
    cMemoryPool::Get().Free(p);
}

void* operator new(size_t size, const char* file, int line)
{
    void* p = cMemoryPool::Get().Alloc(size, file, line);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new[](size_t size, const char* file, int line)
{
    return operator new(size, file, line);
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
    return PoolNew(size, s_PlainNew);
}

void* operator new[](size_t size)
{
    return PoolNew(size, s_PlainNew);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return cMemoryPool::Get().Alloc(size, s_PlainNew);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return cMemoryPool::Get().Alloc(size, s_PlainNew);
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
