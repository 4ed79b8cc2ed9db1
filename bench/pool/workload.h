// The allocation workload every column of the pool benchmark runs: sizes 16 bytes to 4 KiB, most
// objects released soon after, the rest kept in a table and replaced at random. A column runs it in a
// process of its own, through one allocator named by A (static Alloc and Free).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace poolbench
{
const long kOperations = 10000000; // allocations plus releases, shared out over the threads
const int kShortLived = 32;        // a ring of recent objects, released soon
const int kLongLived = 10000;      // a table of objects replaced at random

template <typename A> void Workload(long operations, uint32_t seed)
{
    // the bookkeeping comes from the C library's calloc, outside every column's timed allocator calls
    void** ring = static_cast<void**>(std::calloc(kShortLived, sizeof(void*)));
    void** table = static_cast<void**>(std::calloc(kLongLived, sizeof(void*)));
    int head = 0;
    long done = 0;
    while (done < operations)
    {
        seed = seed * 1664525u + 1013904223u;
        int exponent = 4 + static_cast<int>((seed >> 8) % 8); // 16 to 2048, plus up to as much again
        size_t size = (size_t(1) << exponent) + ((seed >> 16) & ((1u << exponent) - 1));
        if (size > 4096) size = 4096;
        char* p = static_cast<char*>(A::Alloc(size));
        p[0] = 1;
        p[size - 1] = 2;
        done++;
        void** slot;
        if ((seed >> 28) < 13) // about 80 % die young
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
    for (int i = 0; i < kShortLived; i++)
        if (ring[i]) A::Free(ring[i]);
    for (int i = 0; i < kLongLived; i++)
        if (table[i]) A::Free(table[i]);
    std::free(ring);
    std::free(table);
}

// the whole workload shared out over the threads, in wall-clock seconds
template <typename A> double RunOnce(int threads)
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

// one untimed round warms the allocator up, then the better of two
template <typename A> double Run(int threads)
{
    RunOnce<A>(threads);
    double first = RunOnce<A>(threads);
    double second = RunOnce<A>(threads);
    return first < second ? first : second;
}

// what a column process prints for the driver: its time, and what it found out about its allocator
inline void Report(const char* column, int threads, double seconds, const std::string& check, bool checked)
{
    std::printf("column=%s threads=%d seconds=%.6f ok=%d check=%s\n", column, threads, seconds,
                checked ? 1 : 0, check.c_str());
}
} // namespace poolbench
