// Files and folders on a case-sensitive disk: the case-insensitive lookup, whole-file replacement, folder
// searches and the user's data folder. Everything happens in a temporary folder of its own.
#include <gtest/gtest.h>

#include "platform/files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Googletest builds a new fixture object for each test, so no test sees the files of another. Put,
// Get and Entries go to the disk directly with exact spelling, while Name produces the input for
// the layer under test; a check therefore compares the layer with what is really on the disk.
class Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two random draws in the name keep test processes that run at the same time out of each
        // other's folder.
        std::random_device random;
        mRoot = fs::temp_directory_path() /
                ("ostra-files-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(mRoot);
    }
    void TearDown() override
    {
        // The overloads that take an error code do not throw, so a failed cleanup cannot turn into
        // a test failure.
        std::error_code ignored;
        // Owner rights are added to the root alone, not to what lies below it. The read-only file
        // of one test needs no such help, since deleting a file takes write permission on its
        // folder and not on the file.
        fs::permissions(mRoot, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(mRoot, ignored);
    }

    // a name under the root written as the engine writes names, with backslashes
    std::string Name(const std::string& relative) const
    {
        // Only the relative part is converted. The root keeps its forward slashes, so "Data/x"
        // becomes the root followed by \Data\x, and the layer has to accept both separators in one
        // name.
        std::string name = relative;
        for (char& c : name)
            if (c == '/') c = '\\';
        return mRoot.string() + "\\" + name;
    }
    void Put(const std::string& relative, const std::string& content) const
    {
        // Missing parent folders are created first, because opening an ofstream does not create
        // them.
        fs::create_directories((mRoot / relative).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete before the next call looks at it.
        std::ofstream(mRoot / relative, std::ios::binary) << content;
    }
    std::string Get(const std::string& relative) const
    {
        // A missing file gives an empty string, the same as an empty file. Where the difference
        // matters, a test also has to look at Entries.
        std::ifstream in(mRoot / relative, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Entries(const std::string& relative = "") const
    {
        std::vector<std::string> names;
        // The iterator leaves out "." and ".." but reports names that start with a dot, so
        // leftover temporary files show up here.
        for (const auto& entry : fs::directory_iterator(mRoot / relative))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted by byte. Capitals come before
        // small letters: "Profile1.vsc" precedes "config.vsc".
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path mRoot;
};

// Reads a file through the layer. Any failed open gives "<missing>", and the last error is left as
// the open set it, so a caller may check GetLastError straight after.
std::string ReadWhole(const std::string& name)
{
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    // The buffer takes its length from the reported size, and the byte count is compared with it
    // below, so a wrong size or a short read fails the test.
    std::string content(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, content.data(), DWORD(content.size()), &read, nullptr));
    EXPECT_EQ(read, content.size());
    EXPECT_TRUE(CloseHandle(file));
    return content;
}

// Opens a file for whole replacement. The caller must close the handle and check the result,
// because it is the close that puts the new content under the name or reports that it could not.
HANDLE OpenToReplace(const std::string& name)
{
    return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A short write counts as a failure too: the call must succeed and the count must equal the text
// length.
bool Write(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    return ok && written == text.size();
}

// Puts an environment variable back when the scope ends, also when a failed ASSERT returns early.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char* name) : mName(name)
    {
        const char* value = std::getenv(name);
        // Unset and set to an empty string are different states, so the flag is kept apart from
        // the value. The value is copied because a later setenv may invalidate the pointer from
        // getenv.
        mHad = value != nullptr;
        if (value) mValue = value;
    }
    ~EnvironmentGuard()
    {
        if (mHad)
            setenv(mName, mValue.c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the guard; string literals do.
    const char* mName;
    bool mHad;
    std::string mValue;
};

} // namespace

TEST_F(Files, MixedCaseBackslashedNamesFindTheirFiles)
{
    Put("Data/Scripts/init.vsc", "init");
    Put("Data/Textures/Fonts/Arial.vtx", "font");
    struct Case
    {
        const char* name;
        const char* content;
    };
    // Each part of a name is matched by itself, with either separator, and a "." part is skipped.
    // The file in the last row is absent under every spelling.
    const Case cases[] = {
        {"Data/Scripts/init.vsc", "init"},      {"Data\\scripts\\init.vsc", "init"},
        {"DATA\\SCRIPTS\\INIT.VSC", "init"},    {"data/textures\\fonts/arial.VTX", "font"},
        {"Data\\Scripts\\.\\init.vsc", "init"}, {"Data\\Scripts\\missing.vsc", "<missing>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadWhole(Name(c.name)), c.content) << c.name;

    EXPECT_EQ(GetFileAttributesA(Name("data\\SCRIPTS\\Init.vsc").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(Name("data\\scripts").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // The two errors tell which part was not found: a missing last part is ERROR_FILE_NOT_FOUND, a
    // missing folder before it, as in "scriptz", is ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesA(Name("data\\scripts\\nope.vsc").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(Name("data\\scriptz\\init.vsc").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // ResolvePath gives the spelling on the disk, with forward slashes. In the next check "data"
    // becomes "Data" since it exists, while New/One.vsc matches nothing and keeps its case.
    EXPECT_EQ(platform::ResolvePath(Name("DATA\\scripts\\INIT.vsc").c_str()),
              (mRoot / "Data/Scripts/init.vsc").string());
    EXPECT_EQ(platform::ResolvePath(Name("data\\Scripts\\New\\One.vsc").c_str()),
              (mRoot / "Data/Scripts/New/One.vsc").string())
        << "parts that do not exist stay as given";

    // relative names start from the current folder
    fs::path before = fs::current_path();
    // The current folder belongs to the whole process. The checks up to the restore are EXPECTs,
    // which do not return early, so later tests do not start in a folder that has been removed.
    fs::current_path(mRoot);
    EXPECT_EQ(ReadWhole("data\\SCRIPTS\\init.vsc"), "init");
    EXPECT_EQ(platform::ResolvePath("DATA\\Scripts"), "Data/Scripts");
    fs::current_path(before);
}

TEST_F(Files, ExactMatchWinsOverOtherSpellings)
{
    // Two files and two folders differ by the case of one letter, so this needs a case-sensitive
    // disk. For SAVES/CONFIG.VSC the choice is made part by part: 'S' (0x53) sorts before 's'
    // (0x73), which picks Saves, and 'C' before 'c' then picks Config.vsc.
    Put("Saves/config.vsc", "lower");
    Put("Saves/Config.vsc", "capital");
    Put("saves/config.vsc", "other folder");
    EXPECT_EQ(ReadWhole(Name("Saves/config.vsc")), "lower");
    EXPECT_EQ(ReadWhole(Name("Saves/Config.vsc")), "capital");
    EXPECT_EQ(ReadWhole(Name("saves/config.vsc")), "other folder");
    // with no exact match the first spelling in byte order is taken, every time
    EXPECT_EQ(ReadWhole(Name("SAVES/CONFIG.VSC")), "capital");

    HANDLE file = OpenToReplace(Name("Saves/Config.vsc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The open succeeds and still sets ERROR_ALREADY_EXISTS, which is how a caller learns that a
    // file was there before. For a new file the value is ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(Write(file, "replaced"));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Get("Saves/Config.vsc"), "replaced");
    // The sibling that differs only in case must keep its content.
    EXPECT_EQ(Get("Saves/config.vsc"), "lower");
}

TEST_F(Files, CreateAlwaysReplacesTheFileFoundWithoutCase)
{
    Put("Morvane/Quillmoor/Profile1.vsc", "old");
    HANDLE file = OpenToReplace(Name("morvane\\QUILLMOOR\\profile1.vsc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(file, "new"));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Get("Morvane/Quillmoor/Profile1.vsc"), "new");

    // a new file goes into the folder that exists under another spelling
    file = OpenToReplace(Name("MORVANE\\quillmoor\\config.vsc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(Write(file, "screensize 800 600\r\n"));
    EXPECT_TRUE(CloseHandle(file));
    // A single entry at each level proves that no second folder was made under the spelling that
    // was asked for.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Morvane"});
    EXPECT_EQ(Entries("Morvane"), std::vector<std::string>{"Quillmoor"});
    EXPECT_EQ(Entries("Morvane/Quillmoor"), (std::vector<std::string>{"Profile1.vsc", "config.vsc"}));
    EXPECT_EQ(Get("Morvane/Quillmoor/config.vsc"), "screensize 800 600\r\n");
}

// Follows a replacement through its states: open, failed, complete, empty and new. Written data
// stays apart from the named file until the close, and one failed write makes the close drop all
// of it.
TEST_F(Files, WholeFileWriteLeavesTheOldFileOrTheNewOne)
{
    Put("User/save.vsc", "old content");
    const std::string name = Name("user\\SAVE.vsc");

    // until the handle is closed the old file is what every reader sees, and no stray name is listed
    HANDLE file = OpenToReplace(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(file, "new "));
    EXPECT_EQ(ReadWhole(name), "old content");
    WIN32_FIND_DATAA found;
    // The pending data has to live somewhere in the meantime; this search checks that the engine's
    // own folder listing does not show it.
    HANDLE search = FindFirstFileA(Name("User\\*.*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFileA already delivers the first entry, so it goes into the list before the loop
    // asks for more.
    std::vector<std::string> listed{found.cFileName};
    while (FindNextFileA(search, &found))
        listed.push_back(found.cFileName);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(listed, (std::vector<std::string>{".", "..", "save.vsc"}));

    // a failed write discards the replacement at close
    platform::FailNextWriteFile();
    // A start value of 99 shows that the failing call itself sets the count to 0.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(file, "content", 7, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_TRUE(Write(file, "content")) << "the hook fails one write only";
    // The later write succeeded, yet the close fails: the earlier failure is remembered by the
    // handle, since the content would have a gap.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(Get("User/save.vsc"), "old content");
    EXPECT_EQ(Entries("User"), std::vector<std::string>{"save.vsc"}) << "the temporary file is gone";

    // a complete write replaces it, and an empty one empties it
    file = OpenToReplace(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(file, "new content"));
    EXPECT_TRUE(FlushFileBuffers(file));
    // The size comes from the pending content, 11 bytes for "new content", and not from the old
    // file, which is still in place under the name.
    EXPECT_EQ(GetFileSize(file, nullptr), 11u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Get("User/save.vsc"), "new content");
    // Opening and closing without a write is a valid replacement by nothing, so the old content
    // goes.
    file = OpenToReplace(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Get("User/save.vsc"), "");
    // Get returns "" for a missing file as well, so this line shows that the file still exists.
    EXPECT_EQ(Entries("User"), std::vector<std::string>{"save.vsc"});

    // the first write of a new file works the same way
    platform::FailNextWriteFile();
    file = OpenToReplace(Name("User\\fresh.vsc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Write(file, "x"));
    EXPECT_FALSE(CloseHandle(file));
    // With no old file to keep, a failed first write must leave no file at all rather than an
    // empty one.
    EXPECT_EQ(GetFileAttributesA(Name("User\\fresh.vsc").c_str()), INVALID_FILE_ATTRIBUTES);
}

// On POSIX, deleting a file or renaming another over it depends on the rights to the folder. The
// refusal therefore has to come from a look at the file's own permissions, which these checks hold
// the layer to.
TEST_F(Files, ReadOnlyFilesAreNeitherWrittenNorReplacedNorDeleted)
{
    Put("Data/locked.vsc", "keep");
    fs::permissions(mRoot / "Data/locked.vsc",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string name = Name("data\\LOCKED.vsc");
    EXPECT_EQ(GetFileAttributesA(name.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(OpenToReplace(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileA(name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadWhole(name), "keep");
}

TEST_F(Files, DispositionsAndTheirErrors)
{
    Put("Data/a.txt", "abc");
    struct Case
    {
        const char* name;
        DWORD access;
        DWORD disposition;
        bool opens;
        DWORD error; // GetLastError after the call
    };
    // Rows do not depend on earlier ones. An existing file gives ERROR_FILE_EXISTS when CREATE_NEW
    // refuses it but ERROR_ALREADY_EXISTS when OPEN_ALWAYS opens it. A folder is refused as access
    // denied, and disposition 0 is rejected although a.txt exists.
    const Case cases[] = {
        {"Data\\A.TXT", GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS},
        {"Data\\b.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"Nope\\a.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
        {"Nope\\a.txt", GENERIC_WRITE, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
        {"Data", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
        {"data\\a.txt", GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS},
        {"Data\\a.txt", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"Data\\c.txt", GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS},
        {"Data\\d.txt", GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS},
        {"Data\\e.txt", GENERIC_WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"Data\\a.txt", GENERIC_READ, 0, false, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        // A stale value is planted so that ERROR_SUCCESS in the table means the call really reset
        // the last error.
        SetLastError(12345);
        HANDLE file = CreateFileA(Name(c.name).c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.disposition;
        if (file != INVALID_HANDLE_VALUE)
        {
            EXPECT_TRUE(CloseHandle(file));
        }
    }
    EXPECT_EQ(Get("Data/a.txt"), "abc") << "opening always keeps the content";
    EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);

    // reads past the end succeed with fewer bytes; a handle reads and writes only as it was opened
    HANDLE file =
        CreateFileA(Name("Data\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 3u);
    EXPECT_EQ(high, 0u);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));
    EXPECT_EQ(read, 3u);
    // The end of a file is reported by a count of 0 with a successful return, so a read loop must
    // stop on the count and not on failure.
    EXPECT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(Write(file, "x"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(file));
    // The handle value is still in the variable but closed, and the layer must recognise that
    // instead of using it.
    EXPECT_FALSE(ReadFile(file, buffer, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, FindFirstAndNextWithPatterns)
{
    for (const char* file : {"level_1_01.vsc", "Level_1_02.VSC", "level_2_01.vsc", "profile1.vsc",
                             "profile12.vsc", "readme", "notes.txt", "Sub/inner.vsc"})
        Put(std::string("Scripts/") + file, "x");
    struct Case
    {
        const char* pattern;
        std::vector<std::string> names;
    };
    // Expected names are in the order the search gives them: "." and ".." first, then sorted
    // without regard to case, so "readme" comes before "Sub". "profile?.vsc" leaves out
    // profile12.vsc because ? stands for one character, and "r*.*" finds "readme" although it has
    // no dot.
    const Case cases[] = {
        {"Scripts\\*.vsc",
         {"level_1_01.vsc", "Level_1_02.VSC", "level_2_01.vsc", "profile1.vsc", "profile12.vsc"}},
        {"scripts\\profile?.vsc", {"profile1.vsc"}},
        {"SCRIPTS\\LEVEL_1_*", {"level_1_01.vsc", "Level_1_02.VSC"}},
        {"Scripts\\*e*e*", {"level_1_01.vsc", "Level_1_02.VSC", "level_2_01.vsc", "readme"}},
        {"Scripts\\*",
         {".", "..", "level_1_01.vsc", "Level_1_02.VSC", "level_2_01.vsc", "notes.txt", "profile1.vsc",
          "profile12.vsc", "readme", "Sub"}},
        {"Scripts\\r*.*", {"readme"}},
        {"Scripts\\README", {"readme"}},
        {"scripts\\sub\\*.VSC", {"inner.vsc"}},
        {"Scripts\\*.bmp", {}},
        {"Nowhere\\*", {}},
    };
    for (const Case& c : cases)
    {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(Name(c.pattern).c_str(), &found);
        std::vector<std::string> names;
        // A search without a match gives no handle, so there is nothing to close. The error then
        // separates an existing folder with no matching name from a folder that does not exist.
        if (search != INVALID_HANDLE_VALUE)
        {
            do
                names.push_back(found.cFileName);
            while (FindNextFileA(search, &found));
            // The loop ends on any false return; this error shows that it ended because the
            // entries ran out.
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
            EXPECT_TRUE(FindClose(search));
        }
        else
            EXPECT_EQ(GetLastError(), std::string(c.pattern).rfind("Nowhere", 0) == 0 ? ERROR_PATH_NOT_FOUND
                                                                                      : ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(names, c.names) << c.pattern;
    }

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Name("Scripts\\s*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "Sub");
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_TRUE(FindClose(search));
    // A second close of the same search must fail, so a closed search handle is no longer known to
    // the layer.
    EXPECT_FALSE(FindClose(search));
}

TEST_F(Files, FoldersAndDeletion)
{
    EXPECT_TRUE(CreateDirectoryA(Name("Morvane").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(Name("Morvane").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(Name("MORVANE").c_str(), nullptr)) << "another spelling is the same folder";
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The parent is found under its other spelling, so the new folder lands in Morvane and no
    // second parent appears.
    EXPECT_TRUE(CreateDirectoryA(Name("morvane\\Quillmoor").c_str(), nullptr));
    EXPECT_EQ(Entries("Morvane"), std::vector<std::string>{"Quillmoor"});
    // Just the last part is created; a missing parent is an error and is not filled in.
    EXPECT_FALSE(CreateDirectoryA(Name("Missing\\Quillmoor").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    Put("Morvane/Quillmoor/profile3.vsc", "p");
    EXPECT_FALSE(DeleteFileA(Name("Morvane\\Quillmoor").c_str())) << "folders are not files";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileA(Name("MORVANE\\quillmoor\\Profile3.VSC").c_str()));
    EXPECT_TRUE(Entries("Morvane/Quillmoor").empty());
    EXPECT_FALSE(DeleteFileA(Name("Morvane\\Quillmoor\\profile3.vsc").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, OpenFileTestsExistenceFromTheCurrentFolder)
{
    Put("website.url", "[InternetShortcut]\r\n");
    Put("Data/x", "");
    fs::path before = fs::current_path();
    fs::current_path(mRoot);
    OFSTRUCT info;
    EXPECT_NE(OpenFile("Website.URL", &info, OF_EXIST), HFILE_ERROR);
    // The path comes back as spelled on the disk and still relative, as it was given. OF_EXIST
    // only tests for the file, so the successful call leaves nothing to close.
    EXPECT_STREQ(info.szPathName, "website.url");
    EXPECT_EQ(OpenFile("nothing.url", &info, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenFile("data", &info, OF_EXIST), HFILE_ERROR) << "a folder is not a file";
    fs::current_path(before);
}

TEST_F(Files, UserFolderFromXdgDataHomeElseHome)
{
    // Both variables are changed below, and the guards restore them for the tests that follow in
    // this process.
    EnvironmentGuard keepData("XDG_DATA_HOME");
    EnvironmentGuard keepHome("HOME");
    const std::string data = (mRoot / "xdg" / "data").string();
    const std::string home = (mRoot / "home").string();
    setenv("HOME", home.c_str(), 1);
    struct Case
    {
        bool set;
        std::string xdg;
        std::string expected;
    };
    // Trailing slashes are dropped from the answer. An unset, empty or relative XDG_DATA_HOME
    // falls back to .local/share under HOME.
    const Case cases[] = {
        {true, data, data},
        {true, data + "//", data},
        {false, "", home + "/.local/share"},
        {true, "", home + "/.local/share"},
        {true, "relative/data", home + "/.local/share"}, // only an absolute path counts
    };
    for (const Case& c : cases)
    {
        const std::string& xdg = c.xdg;
        if (c.set)
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        char narrow[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_APPDATA, FALSE)) << xdg;
        EXPECT_EQ(std::string(narrow), c.expected) << xdg;
        // The folder is there although the create argument is FALSE. Nothing in the test makes it
        // beforehand, so the first row for each expected path shows the layer creating it, parents
        // included.
        EXPECT_TRUE(fs::is_directory(c.expected)) << "the folder exists once asked for";

        WCHAR wide[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, wide, CSIDL_APPDATA, FALSE));
        WCHAR shortened[256] = {};
        DWORD length = GetShortPathNameW(wide, shortened, 256);
        EXPECT_EQ(length, c.expected.size());
        // Each byte is widened to one character, which is right as long as the temporary path is
        // plain ASCII.
        EXPECT_EQ(std::wstring(shortened), std::wstring(c.expected.begin(), c.expected.end()));
    }
    char narrow[MAX_PATH];
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, narrow, 0x0005, FALSE))
        << "only the application-data folder";

    char small[4];
    // The return value has two meanings. "/tmp/x" has 6 characters: with 4 bytes of room the
    // answer is 7, the space needed with the terminator, while with 8 bytes it is 6, the length
    // without it. A result larger than the buffer therefore means that it did not fit.
    EXPECT_EQ(GetShortPathNameA("/tmp/x", small, sizeof small), 7u) << "the size needed, terminator included";
    char enough[8];
    EXPECT_EQ(GetShortPathNameA("/tmp/x", enough, sizeof enough), 6u);
    EXPECT_STREQ(enough, "/tmp/x");
}

TEST_F(Files, EntriesThatAreNeitherFileNorFolderCountAsMissing)
{
    fs::create_directories(mRoot / "Data");
    ASSERT_EQ(mkfifo((mRoot / "Data/pipe.vsc").c_str(), 0600), 0);
    // The link leads to a character device, so the layer has to judge what a link points to and
    // not the link itself.
    fs::create_symlink("/dev/null", mRoot / "Data/device.vsc");
    for (const char* leaf : {"pipe.vsc", "device.vsc"})
    {
        // nobody writes the FIFO: an open for reading that waited would never come back
        const std::string name = Name(std::string("data\\") + leaf);
        EXPECT_EQ(ReadWhole(name), "<missing>") << leaf;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << leaf;
        EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << leaf;
        EXPECT_EQ(OpenFile(name.c_str(), nullptr, OF_EXIST), HFILE_ERROR) << leaf;
        // An empty result sets these apart from names that do not exist, which ResolvePath hands
        // back as given.
        EXPECT_EQ(platform::ResolvePath(name.c_str()), "") << leaf;
        // nor is one replaced by a file
        EXPECT_EQ(OpenToReplace(name), INVALID_HANDLE_VALUE) << leaf;
        // Reading calls it missing, but replacing says access denied, because the name is taken
        // and must not be overwritten.
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << leaf;
        EXPECT_EQ(
            CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE)
            << leaf;
    }
    EXPECT_TRUE(fs::is_fifo(mRoot / "Data/pipe.vsc"));
    // is_symlink looks at the entry without following it, so this proves that the link itself is
    // still there and no regular file took its place.
    EXPECT_TRUE(fs::is_symlink(mRoot / "Data/device.vsc"));
}

TEST_F(Files, TemporaryFilesOfKilledWritersAreRemovedByTheNextWriter)
{
    // a process that is gone, and one that lives
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    if (gone == 0) _exit(0);
    // Waiting also reaps the child. Until then it would remain as a zombie whose process id still
    // counts as existing.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The name holds the target file, the writer's process id and a number, between ".~" and
    // ".partial". The id is what tells a leftover from a file still being written.
    const std::string dead = ".~save.vsc." + std::to_string(gone) + "-4.partial";
    // The parent of the test process stands for another writer that is still running, so its file
    // must stay. The next name carries this process's own id and must stay too.
    const std::string alive = ".~save.vsc." + std::to_string(getppid()) + "-0.partial";
    const std::string mine = ".~other.vsc." + std::to_string(getpid()) + "-999.partial";
    const std::string lookalike = ".~notes." + std::to_string(gone) + ".partial"; // no writer's number
    for (const std::string& leaf : {dead, alive, mine, lookalike})
        Put("User/" + leaf, "half");
    Put("Data/" + dead, "half"); // another folder is left until it is written itself

    HANDLE file = OpenToReplace(Name("User\\save.vsc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Write(file, "whole"));
    EXPECT_TRUE(CloseHandle(file));
    // Of the four planted files only the dead writer's goes. The list is sorted because the
    // process ids decide the order of the names and Entries returns them in byte order.
    std::vector<std::string> expected{alive, mine, lookalike, "save.vsc"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries("User"), expected);
    // The same leftover name in Data survives, which shows that the cleanup covers the folder
    // being written and does not search others.
    EXPECT_EQ(Entries("Data"), std::vector<std::string>{dead});
    EXPECT_EQ(Get("User/save.vsc"), "whole");
}
