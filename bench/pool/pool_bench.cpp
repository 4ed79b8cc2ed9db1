// A mixed allocate/release workload, sizes 16 bytes to 4 KiB with short- and long-lived objects,
// run through the engine's pool, the system heap and mimalloc, on one thread and on two; printed as
// ratios measured in the same run. Note that in this program the pool's own blocks come from
// mimalloc, which replaces malloc in every process that links it; after warm-up the pool asks for none.
#include "base/cMemoryPool.h"

#include <mimalloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
const long kOperations = 10000000;     // allocations plus releases, over all threads
const int kShortLived = 32;            // a ring of recent objects, released soon
const int kLongLived = 10000;          // a table of objects replaced at random

struct cPool
{
    static void* Alloc(size_t n) { return cMemoryPool::Get().Alloc(n, __FILE__, __LINE__); }
    static void Free(void* p) { cMemoryPool::Get().Free(p); }
};
// linking libmimalloc makes it the process's malloc as well, so the C library's own allocator is
// called by its own names
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* p);

struct cSystem
{
    static void* Alloc(size_t n) { return __libc_malloc(n); }
    static void Free(void* p) { __libc_free(p); }
};
struct cMimalloc
{
    static void* Alloc(size_t n) { return mi_malloc(n); }
    static void Free(void* p) { mi_free(p); }
};

template <typename A>
void Workload(long operations, uint32_t seed)
{
    std::vector<void*> ring(kShortLived, nullptr);
    std::vector<void*> table(kLongLived, nullptr);
    int head = 0;
    long done = 0;
    while (done < operations)
    {
        seed = seed * 1664525u + 1013904223u;
        int exponent = 4 + static_cast<int>((seed >> 8) % 8);      // 16 to 2048, plus up to as much again
        size_t size = (size_t(1) << exponent) + ((seed >> 16) & ((1u << exponent) - 1));
        if (size > 4096)
            size = 4096;
        char* p = static_cast<char*>(A::Alloc(size));
        p[0] = 1;
        p[size - 1] = 2;
        done++;
        void** slot;
        if ((seed >> 28) < 13)      // about 80 % die young
        {
            slot = &ring[head];
            head = (head + 1) % kShortLived;
        }
        else
            slot = &table[(seed >> 4) % kLongLived];
        if (*slot)
        {
            A::Free(*slot);
            done++;
        }
        *slot = p;
    }
    for (void* p : ring)
        A::Free(p);
    for (void* p : table)
        A::Free(p);
}

template <typename A>
double RunOnce(int threads)
{
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> others;
    for (int t = 1; t < threads; t++)
        others.emplace_back(Workload<A>, kOperations / threads, 12345u + t);
    Workload<A>(kOperations / threads, 12345u);
    for (auto& t : others)
        t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// the best of three rounds, since the machine may be shared
template <typename A>
double Run(int threads)
{
    double best = RunOnce<A>(threads);
    for (int round = 1; round < 3; round++)
    {
        double t = RunOnce<A>(threads);
        best = t < best ? t : best;
    }
    return best;
}
}

int main()
{
    // one untimed round warms each allocator, so that the pool's classes and the heaps have grown
    RunOnce<cPool>(1);
    RunOnce<cSystem>(1);
    RunOnce<cMimalloc>(1);
    for (int threads = 1; threads <= 2; threads++)
    {
        double pool = Run<cPool>(threads);
        double system = Run<cSystem>(threads);
        double mimalloc = Run<cMimalloc>(threads);
        std::printf("%d thread%s, %ld operations: pool %.3f s, malloc %.3f s, mimalloc %.3f s\n", threads, threads > 1 ? "s" : "",
                    kOperations, pool, system, mimalloc);
        std::printf("  pool / malloc = %.2f, pool / mimalloc = %.2f, malloc / mimalloc = %.2f\n", pool / system, pool / mimalloc,
                    system / mimalloc);
    }
    return 0;
}
