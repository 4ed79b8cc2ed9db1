// Every test process gets a user folder and a window-announcement folder of its own, so tests that run at
// the same time never find each other's windows and never touch the real user's files. A child of a test
// process (a death test runs the test program again and dies in it) makes its folders inside its parent's,
// so the parent's clean-up removes them too.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
struct PrivateFolders
{
    PrivateFolders()
    {
        const char* parent = std::getenv("OSTRA_TEST_PRIVATE_FOLDER");
        const char* temp = std::getenv("TMPDIR");
        std::string base = parent && parent[0] == '/' ? parent : temp && temp[0] == '/' ? temp : "/tmp";
        std::string pattern = base + "/ostra-test-XXXXXX";
        char* folder = mkdtemp(pattern.data()); // made 0700
        if (!folder) return;
        made = folder;
        if (!parent) setenv("OSTRA_TEST_PRIVATE_FOLDER", folder, 1);
        setenv("XDG_RUNTIME_DIR", folder, 1);
        setenv("XDG_DATA_HOME", folder, 1);
    }

    ~PrivateFolders()
    {
        std::error_code ignored;
        if (!made.empty()) std::filesystem::remove_all(made, ignored);
    }

    std::string made;
} privateFolders;
} // namespace
