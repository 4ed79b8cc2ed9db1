// Allocation benchmark: the engine's pool against the C library's allocator and mimalloc, on one thread
// and on two threads sharing the same amount of work, printed as ratios measured in one run.
//
// Every column runs in a process of its own, so that no allocator can stand in for another: the pool
// and the C library's columns run in this program (which links the engine but not mimalloc), the
// mimalloc column in pool_bench_mimalloc (which links mimalloc but not the engine). Each column checks
// and reports which allocator its calls really reached.
#include "base/cMemoryPool.h"
#include "workload.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace
{
// what every new and delete of the program does
struct cPool
{
    static void* Alloc(size_t n) { return ::operator new(n); }
    static void Free(void* p) { ::operator delete(p); }
};
// what strings and arrays do: a request tagged with a file name that the pool looks up
struct cPoolNamed
{
    static void* Alloc(size_t n) { return cMemoryPool::Get().Alloc(n, "base/cString", 100); }
    static void Free(void* p) { cMemoryPool::Get().Free(p); }
};
struct cSystem
{
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

std::string ObjectOf(const void* function)
{
    Dl_info info;
    if (!dladdr(function, &info) || !info.dli_fname) return "?";
    return info.dli_fname;
}

int FindMimalloc(dl_phdr_info* info, size_t, void* found)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "mimalloc")) *static_cast<bool*>(found) = true;
    return 0;
}

bool MimallocLoaded()
{
    bool found = false;
    dl_iterate_phdr(FindMimalloc, &found);
    return found;
}

// the C library's allocator answers malloc in this process, and no mimalloc is loaded to take its place
bool CheckSystemHeap(std::string& check)
{
    std::string library = ObjectOf(reinterpret_cast<const void*>(&malloc));
    bool mimalloc = MimallocLoaded();
    size_t before = mallinfo2().uordblks;
    void* probes[1000];
    for (void*& p : probes)
        p = std::malloc(100);
    size_t grown = mallinfo2().uordblks - before;
    for (void* p : probes)
        std::free(p);
    check += "malloc_from=" + library + ",mimalloc_loaded=" + (mimalloc ? "yes" : "no") +
             ",libc_arena_grew=" + std::to_string(grown);
    return library.find("libc.so") != std::string::npos && !mimalloc && grown >= sizeof(probes) * 10;
}

// operator new is the pool's: the block is claimed in the pool's class for its size
bool CheckPool(std::string& check, bool named)
{
    cMemoryPool& pool = cMemoryPool::Get();
    int32_t before = pool.GetUsedCount(2);
    void* p = named ? cPoolNamed::Alloc(100) : cPool::Alloc(100);
    bool claimed =
        cMemoryPool::GetHeader(p)->sizeClass == &pool.GetClass(2) && pool.GetUsedCount(2) == before + 1;
    const char* file = pool.GetFileName(cMemoryPool::GetHeader(p)->fileIndex);
    check += std::string("block_in_pool_class=") + (claimed ? "yes" : "no") + ",site=" + file + ",";
    named ? cPoolNamed::Free(p) : cPool::Free(p);
    // the pool's own blocks come from the system heap, which must be the C library's here too
    return CheckSystemHeap(check) && claimed;
}

int RunColumn(const std::string& column, int threads)
{
    std::string check;
    if (column == "pool")
    {
        bool checked = CheckPool(check, false);
        poolbench::Report("pool", threads, poolbench::Run<cPool>(threads), check, checked);
    }
    else if (column == "pool-named")
    {
        bool checked = CheckPool(check, true);
        poolbench::Report("pool-named", threads, poolbench::Run<cPoolNamed>(threads), check, checked);
    }
    else if (column == "glibc")
    {
        bool checked = CheckSystemHeap(check);
        poolbench::Report("glibc", threads, poolbench::Run<cSystem>(threads), check, checked);
    }
    else
        return 2;
    return 0;
}

struct cResult
{
    double seconds = 0;
    bool checked = false;
    std::string check;
};

// runs one column's process and reads its report
bool RunChild(const std::vector<std::string>& args, cResult& result)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0)
    {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    size_t at = output.find("seconds=");
    size_t ok = output.find("ok=");
    size_t check = output.find("check=");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos ||
        ok == std::string::npos || check == std::string::npos)
        return false;
    result.seconds = std::atof(output.c_str() + at + 8);
    result.checked = output[ok + 3] == '1';
    result.check = output.substr(check + 6);
    while (!result.check.empty() && result.check.back() == '\n')
        result.check.pop_back();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--column") return RunColumn(argv[2], std::atoi(argv[3]));

    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return 1;
    self[length] = 0;
    std::string folder(self);
    folder = folder.substr(0, folder.rfind('/') + 1);

    // the columns take turns, pass after pass, so that a machine busy with other work slows them alike;
    // each column's figure is its best pass
    const char* columns[] = {"pool", "pool-named", "glibc", "mimalloc"};
    const int kPasses = 3;
    cResult results[4][2];
    bool checked[4] = {true, true, true, true};
    for (int pass = 0; pass < kPasses; pass++)
    {
        for (int threads = 1; threads <= 2; threads++)
        {
            for (int c = 0; c < 4; c++)
            {
                std::string count = std::to_string(threads);
                std::vector<std::string> args;
                if (std::string(columns[c]) == "mimalloc")
                    args = {folder + "pool_bench_mimalloc", count};
                else
                    args = {self, "--column", columns[c], count};
                cResult r;
                if (!RunChild(args, r))
                {
                    std::fprintf(stderr, "the %s column did not run (%s)\n", columns[c], args[0].c_str());
                    return 1;
                }
                checked[c] = checked[c] && r.checked;
                cResult& best = results[c][threads - 1];
                if (pass == 0 || r.seconds < best.seconds) best = r;
            }
        }
    }

    std::printf("%ld operations (allocations plus releases), sizes 16 to 4096 bytes; best of %d passes of "
                "two rounds per column\n",
                poolbench::kOperations, kPasses);
    std::printf("%-12s %10s %10s %12s\n", "column", "1 thread", "2 threads", "2 / 1 thread");
    for (int c = 0; c < 4; c++)
        std::printf("%-12s %9.3fs %9.3fs %12.2f\n", columns[c], results[c][0].seconds, results[c][1].seconds,
                    results[c][1].seconds / results[c][0].seconds);
    for (int threads = 1; threads <= 2; threads++)
    {
        const double pool = results[0][threads - 1].seconds;
        const double named = results[1][threads - 1].seconds;
        const double glibc = results[2][threads - 1].seconds;
        const double mimalloc = results[3][threads - 1].seconds;
        std::printf("%d thread%s: pool / glibc = %.2f, pool / mimalloc = %.2f, pool-named / glibc = %.2f, "
                    "glibc / mimalloc = %.2f\n",
                    threads, threads > 1 ? "s" : " ", pool / glibc, pool / mimalloc, named / glibc,
                    glibc / mimalloc);
    }
    std::printf("allocators used:\n");
    for (int c = 0; c < 4; c++)
        std::printf("  %-12s %s: %s\n", columns[c], checked[c] ? "checked" : "WRONG ALLOCATOR",
                    results[c][0].check.c_str());
    return checked[0] && checked[1] && checked[2] && checked[3] ? 0 : 1;
}
