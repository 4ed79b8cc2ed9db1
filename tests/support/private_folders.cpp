// Every test process gets a user folder and a window-announcement folder of its own, so tests that run at
// the same time never find each other's windows and never touch the real user's files.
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
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/ostra-test-XXXXXX";
        char* folder = mkdtemp(pattern.data()); // made 0700
        if (!folder) return;
        made = folder;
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
