// The mimalloc column of the pool benchmark: a process that does not link the engine, calling
// mimalloc through its own mi_ functions. Started by pool_bench as "pool_bench_mimalloc THREADS".
#include "workload.h"

#include <dlfcn.h>
#include <mimalloc.h>

namespace
{
struct cMimalloc
{
    static void* Alloc(size_t n) { return mi_malloc(n); }
    static void Free(void* p) { mi_free(p); }
};

std::string ObjectOf(const void* function)
{
    Dl_info info;
    if (!dladdr(function, &info) || !info.dli_fname) return "?";
    return info.dli_fname;
}
} // namespace

int main(int argc, char** argv)
{
    int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    // the timed calls are mi_malloc and mi_free: they must be mimalloc's, and their blocks its heap's
    std::string library = ObjectOf(reinterpret_cast<const void*>(&mi_malloc));
    void* probe = mi_malloc(100);
    bool inHeap = mi_is_in_heap_region(probe);
    mi_free(probe);
    bool checked = library.find("mimalloc") != std::string::npos && inHeap;
    std::string check = "mi_malloc_from=" + library + ",block_in_mimalloc_heap=" + (inHeap ? "yes" : "no") +
                        ",version=" + std::to_string(mi_version());
    poolbench::Report("mimalloc", threads, poolbench::Run<cMimalloc>(threads), check, checked);
    return 0;
}
