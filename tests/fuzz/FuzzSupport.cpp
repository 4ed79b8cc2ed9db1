/*
 * Gives fuzz targets a private working folder, file helpers and one shared console. The first call
 * of ScratchFolder moves the process into that folder, so relative paths handed to Put, Remove and
 * Export lead there only after it. Folder and console are each set up once, on first use.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "base/BaseLog.h"
#include "core/cConsole.h"
#include "platform/win.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fuzz
{

const std::string& ScratchFolder()
{
    static std::string folder = []
    {
        const char* temp = std::getenv("TMPDIR");
        // A relative TMPDIR is passed over for /tmp, as the path must still hold after the change
        // of directory below. mkdtemp replaces the XXXXXX in place.
        std::string pattern = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/ostra-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            std::perror("fuzz: scratch folder");
            std::abort();
        }
        std::filesystem::create_directories(pattern + "/Data");
        std::filesystem::create_directories(pattern + "/user");
        std::filesystem::create_directories(pattern + "/run");
        setenv("XDG_DATA_HOME", (pattern + "/user").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
        setenv("OSTRA_PLATFORM", "headless", 1);
        // console lines would cost more than the reading itself; OSTRA_FUZZ_ECHO=1 shows them
        const char* echo = std::getenv("OSTRA_FUZZ_ECHO");
        platform::SetConsoleEchoed(echo && echo[0] == '1');
        std::filesystem::current_path(pattern);
        // the scratch folder goes with the process, also when libFuzzer ends it with exit()
        static std::string made = pattern;
        // The handler captures nothing, so it reads the path from a static. That static is built
        // before the handler is registered and is therefore destroyed after it has run.
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
        return pattern;
    }();
    return folder;
}

void Put(const std::string& path, const uint8_t* data, size_t size)
{
    std::filesystem::path file(path);
    // A bare file name has no parent folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void Put(const std::string& path, const std::string& text)
{
    Put(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Remove(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void Export(const std::string& path)
{
    const char* target = std::getenv("OSTRA_FUZZ_EXPORT");
    if (!target) return;
    std::error_code ignored;
    // An existing target is overwritten, so the last export wins.
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing, ignored);
}

cConsole* Console()
{
    // Never deleted, so the log sink stays valid until the process ends.
    static cConsole* console = []
    {
        auto* made = new cConsole;
        made->Init();
        SetLogSink(made);
        return made;
    }();
    return console;
}

} // namespace fuzz
