// Makes a file that is there but cannot be opened for reading, also for root, who reads any file whatever
// its mode: then it becomes a link to a kernel setting that is write-only for everyone.
#pragma once

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

// false when this machine offers no such file (the test then has nothing to show)
inline bool MakeUnreadableFile(const std::filesystem::path& path)
{
    auto unreadable = [](const std::filesystem::path& p)
    {
        int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) close(fd);
        return fd < 0 && std::filesystem::is_regular_file(p);
    };
    std::ofstream(path, std::ios::binary) << "secret\r\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    if (unreadable(path)) return true;
    std::filesystem::remove(path);
    const std::filesystem::path writeOnly = "/proc/sys/vm/drop_caches";
    if (!unreadable(writeOnly)) return false;
    std::filesystem::create_symlink(writeOnly, path);
    return true;
}
