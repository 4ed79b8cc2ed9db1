// A temporary folder of the running test, made empty (with the subfolders asked for) and made the working
// folder for the fixture's life, then left and removed. It writes no files itself; tests put theirs in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>

class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix, std::initializer_list<const char*> subfolders = {})
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? test->name() : "outside";
        for (char& c : name)
            if (c == '/') c = '_'; // a parameterised test's name holds its index behind a slash
        // tests of one name may run at once in different programs
        path = std::filesystem::temp_directory_path() /
               (prefix + std::to_string(std::random_device{}()) + "_" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        for (const char* subfolder : subfolders)
            std::filesystem::create_directories(path / subfolder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path previous, path;
};
