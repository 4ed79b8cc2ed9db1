// Raw files: the thin wrapper over the platform's file handles.
#include "core/cFile.h"
#include "platform/win.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Unreadable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Exercises cFile on real files, from an object that was never opened to a full write and read
// back. Put lays down a file behind cFile's back, while the other calls go through cFile itself.
// Failures show up in two ways, as return values and as message boxes kept by the platform layer
// outside the fixture. SetUp clears those boxes, so a test can expect none or exactly one.
class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::ClearMessageBoxes(); }
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file is closed before the test goes on.
    static void Put(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ScratchFolder folder{"ostra_files_"};
};
} // namespace

TEST_F(FilesTest, ClosedStateAndHarmlessCalls)
{
    cFile file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetPath() == "/*Noname*/");
    // A failed open must not leave the name it tried: the placeholder path stays.
    EXPECT_FALSE(file.Open("missing.txt", GENERIC_READ, OPEN_EXISTING));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetPath() == "/*Noname*/");
    file.Close();
    file.Close();
    char byte = 'x';
    file.Read(0, &byte);
    EXPECT_TRUE(file.ReadExact(0, &byte));
    EXPECT_EQ(file.ReadBytes(&byte, 0), 0u);
    EXPECT_EQ(file.WriteBytes(&byte, 0), 0u);
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(platform::GetMessageBoxes().empty());
}

TEST_F(FilesTest, ExistsAndReadOnly)
{
    Put("here.txt", "abc");
    EXPECT_TRUE(cFile::Exists("here.txt"));
    EXPECT_FALSE(cFile::Exists("gone.txt"));
    EXPECT_FALSE(cFile::IsReadOnly("here.txt"));
    EXPECT_TRUE(cFile::IsReadOnly("gone.txt")); // a missing path counts as read-only
    fs::permissions("here.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(cFile::IsReadOnly("here.txt"));

    // existence is asked without reading: a folder is no file, an unreadable file is still there
    fs::create_directory("folder");
    EXPECT_FALSE(cFile::Exists("folder"));
    if (!MakeUnreadableFile("unreadable.txt")) GTEST_SKIP() << "no unreadable file can be made here";
    // Exists and Open may disagree, so a true answer here is no promise that the file can be read.
    EXPECT_TRUE(cFile::Exists("unreadable.txt"));
    cFile file;
    EXPECT_FALSE(file.Open("unreadable.txt", GENERIC_READ, OPEN_EXISTING));
}

TEST_F(FilesTest, WriteThenReadBack)
{
    cFile out;
    ASSERT_TRUE(out.Open("data.bin", GENERIC_WRITE, CREATE_ALWAYS));
    EXPECT_TRUE(out.GetPath() == "data.bin");
    EXPECT_EQ(out.WriteBytes("hello", 5), 5u);
    EXPECT_TRUE(out.Close());

    cFile in;
    ASSERT_TRUE(in.Open("data.bin", GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(in.GetSize(), 5u);
    char text[8] = {};
    EXPECT_TRUE(in.ReadExact(3, text));
    EXPECT_EQ(std::string(text), "hel");
    // Three of five bytes are consumed, so this request fails, and unlike Read it shows no box.
    EXPECT_FALSE(in.ReadExact(3, text)); // two bytes left
    EXPECT_TRUE(platform::GetMessageBoxes().empty());

    // a short read shows its box
    in.Close();
    ASSERT_TRUE(in.Open("data.bin", GENERIC_READ, OPEN_EXISTING));
    char more[16] = {};
    // Ten bytes are asked of five: the box appears, yet the five are still delivered, and the
    // zeroed array ends the string.
    in.Read(10, more);
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_EQ(boxes[0].text, "Read failed!");
    EXPECT_EQ(std::string(more), "hello");
}
