// The file system: folders chosen by the first character, whole-file buffers, lines, and write-back that
// never loses the old file.
#include "core/cConsole.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "platform/files.h"
#include "platform/win.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Unreadable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs cFileSystem against a scratch folder holding Data and User, and compares the open file's
// memory with the disk. Open loads a file into a cFS_File, reads and writes then work on its
// buffer, size and position, and Close writes a modified buffer back and drops the file from the
// open list. Put and Get go round that path, to prepare the disk and to see what really reached
// it. Log lines land in the fixture's console, which is made the sink before the file system is
// created and is detached only after it is deleted, so messages from either step have somewhere to
// go.
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ClearMessageBoxes();
        console.Init();
        SetLogSink(&console);
        fileSystem = new cFileSystem();
    }
    void TearDown() override
    {
        delete fileSystem;
        SetLogSink(nullptr);
        console.Shutdown();
    }
    static void Put(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A missing file also gives an empty string, so tests for which that matters ask fs::exists as
    // well.
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts back from the end of the log: 1 is the latest line, 2 the one before it.
    std::string Newest(int n = 1) { return NewestLine(console, n); }
    // The loop stops on position, not on an empty line, because an empty line is valid content.
    // With "a\r\n" the first read moves the position to 3, the size, so no extra empty line
    // follows.
    std::vector<std::string> Lines(cFS_File* file)
    {
        std::vector<std::string> lines;
        while (file->position < file->size)
            lines.push_back(file->ReadLine().CStr());
        return lines;
    }

    ScratchFolder folder{"ostra_fs_", {"Data", "User"}};
    cConsole console;
    cFileSystem* fileSystem = nullptr;
};
} // namespace

TEST_F(FileSystemTest, ModuleIdentityAndStartLine)
{
    EXPECT_EQ(cFileSystem::GetFileSystem(), fileSystem);
    EXPECT_TRUE(fileSystem->GetName() == "FileSystem");
    EXPECT_TRUE(fileSystem->GetType() == "FILESYSTEM");
    fileSystem->Init();
    // The second call must log nothing: the newest line is the start line, and the one before it
    // must be something else.
    fileSystem->Init();
    EXPECT_EQ(Newest(), "FileSystem[FILESYSTEM]: Initialized.");
    EXPECT_NE(Newest(2), "FileSystem[FILESYSTEM]: Initialized.");
}

TEST_F(FileSystemTest, FolderByFirstCharacter)
{
    struct Case
    {
        const char* name;
        std::string folder;
        const char* inFolder;
    };
    // '#' selects User and '@' the per-user folder, and both marks are stripped. Any other name,
    // even an empty one, belongs to Data and stays whole. Backslashes pass through the split
    // unchanged.
    const Case cases[] = {
        {"Textures/grass.vtx", "Data", "Textures/grass.vtx"},
        {"#save.vsc", "User", "save.vsc"},
        {"", "Data", ""},
        {"@Morvane\\Quillmoor\\config.vsc", cFileSystem::GetUserFolder().CStr(),
         "Morvane\\Quillmoor\\config.vsc"},
    };
    for (const Case& c : cases)
    {
        cString folder, inFolder;
        cFileSystem::SplitName(c.name, &folder, &inFolder);
        EXPECT_EQ(std::string(folder.CStr()), c.folder) << c.name;
        EXPECT_EQ(std::string(inFolder.CStr()), c.inFolder) << c.name;
    }
    Put("Data/Textures/grass.vtx", "G");
    Put("User/save.vsc", "U");
    cFS_File* data = fileSystem->Open("Textures/grass.vtx");
    cFS_File* user = fileSystem->Open("#save.vsc");
    EXPECT_TRUE(data->Exists());
    EXPECT_TRUE(user->Exists());
    EXPECT_TRUE(data->GetPath() == "Data/Textures/grass.vtx");
    EXPECT_EQ(data->buffer[0], 'G');
    EXPECT_EQ(user->buffer[0], 'U');
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 2);
    fileSystem->Close(data);
    fileSystem->Close(user);
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
}

TEST_F(FileSystemTest, UserFolderNames)
{
    const char* saved = getenv("XDG_DATA_HOME");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    std::string savedValue = saved ? saved : "";
    fs::path home = folder.Path() / "home";
    fs::create_directories(home / "Morvane" / "Quillmoor");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    EXPECT_EQ(std::string(cFileSystem::GetUserFolder().CStr()), home.string());
    Put((home / "Morvane" / "Quillmoor" / "config.vsc").string(), "screensize 800 600\r\n");
    cFS_File* file = fileSystem->Open("@Morvane\\Quillmoor\\config.vsc");
    EXPECT_TRUE(file->Exists());
    EXPECT_TRUE(file->ReadLine() == "screensize 800 600");
    fileSystem->Close(file);
    // The environment belongs to the whole process, so later tests would see the scratch path. An
    // unset variable is unset again rather than made empty. The checks above are EXPECTs, which do
    // not return early, so a failed one still reaches this.
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(FileSystemTest, NamesMatchWhateverCaseIsOnDisk)
{
    Put("Data/Textures/Grass.VTX", "G");
    // Case and separator both differ from the disk here, and the open must still find
    // Textures/Grass.VTX.
    cFS_File* file = fileSystem->Open("textures\\grass.vtx");
    EXPECT_TRUE(file->Exists());
    EXPECT_EQ(file->size, 1u);
    fileSystem->Close(file);
}

TEST_F(FileSystemTest, MissingFileIsCreatedOnClose)
{
    // Open hands back a usable object even for a missing file, so callers must ask Exists. Reading
    // a line from it gives an empty one and Read fails, whereas Read past the end of an existing
    // file succeeds.
    cFS_File* file = fileSystem->Open("new.vsc");
    EXPECT_FALSE(file->Exists());
    EXPECT_TRUE(file->IsWritable());
    EXPECT_TRUE(file->ReadLine() == "");
    char byte;
    EXPECT_FALSE(file->Read(1, &byte));
    file->WriteLine("echo hi");
    EXPECT_TRUE(file->IsModified());
    fileSystem->Close(file);
    EXPECT_EQ(Get("Data/new.vsc"), "echo hi\r\n");
}

TEST_F(FileSystemTest, LineEnds)
{
    struct Case
    {
        std::string content;
        std::vector<std::string> lines;
    };
    // A line ends at LF, and just one CR directly before it is dropped. So "a\r\r\nb" gives "a\r"
    // and then "b", and a final "a\r" keeps its CR because no LF follows.
    const Case cases[] = {
        // clang-format off
        {"a\r\nb", {"a", "b"}},     {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\r\n", {"a", "b"}},   // a lone LF ends a line too
        {"a\rb\r\n", {"a\rb"}},    // a lone CR stays in the text
        {"\r\n", {""}},             {"\n\nx", {"", "", "x"}},
        {"tail", {"tail"}},         {"a\r\r\nb", {"a\r", "b"}},
        {"a\n", {"a"}},            {"a\r", {"a\r"}},
        // clang-format on
        {"\r\n\r\nb", {"", "", "b"}},
    };
    for (const Case& c : cases)
    {
        Put("Data/lines.txt", c.content);
        cFS_File* file = fileSystem->Open("lines.txt");
        EXPECT_EQ(Lines(file), c.lines) << testing::PrintToString(c.content);
        fileSystem->Close(file);
    }
}

TEST_F(FileSystemTest, ReadsAndWritesOnTheBuffer)
{
    Put("Data/six.bin", "abcdef");
    cFS_File* file = fileSystem->Open("six.bin");
    char out[16] = {};

    file->SetPosition(2);
    EXPECT_TRUE(file->Read(10, out)); // four left: copies four, moves ten
    EXPECT_EQ(std::string(out), "cdef");
    // The position moves by the count asked for, not the count copied: 2 + 10 = 12, although the
    // size is 6. Callers cannot take the position as the number of bytes received.
    EXPECT_EQ(file->position, 12u);
    EXPECT_TRUE(file->IsEOF());
    out[0] = 0;
    EXPECT_TRUE(file->Read(2, out));
    EXPECT_EQ(out[0], 0);

    // ReadAt moves the shared position too: it ends at 1 + 2 = 3, not back at 12.
    EXPECT_TRUE(file->ReadAt(1, 2, out));
    EXPECT_EQ(std::string(out, 2), "bc");
    EXPECT_EQ(file->position, 3u);

    // a count from a damaged size field stops the position at the top of its range, never back inside
    EXPECT_TRUE(file->Read(0xFFFFFFFFu, out));
    EXPECT_EQ(file->position, 0xFFFFFFFFu);
    EXPECT_TRUE(file->ReadAt(4, 0xFFFFFFFEu, out));
    EXPECT_EQ(file->position, 0xFFFFFFFFu);
    EXPECT_TRUE(file->IsEOF());

    // The write overwrites 'f' at offset 5 and runs two bytes past the old end, so the size grows
    // from 6 to 8.
    file->SetPosition(5);
    EXPECT_TRUE(file->Write(3, "XYZ"));
    EXPECT_EQ(file->size, 8u);
    EXPECT_EQ(file->position, 8u);
    fileSystem->Close(file);
    EXPECT_EQ(Get("Data/six.bin"), "abcdeXYZ");
}

TEST_F(FileSystemTest, IntegersAreLittleEndian)
{
    cFS_File* file = fileSystem->Open("ints.bin");
    file->WriteInt(0x04030201);
    file->WriteInt(-2);
    fileSystem->Close(file);
    EXPECT_EQ(Get("Data/ints.bin"), std::string("\x01\x02\x03\x04\xfe\xff\xff\xff", 8));

    file = fileSystem->Open("ints.bin");
    // The 7 in c makes a change visible: a read past the end reports success and sets the value to
    // 0, so a caller cannot tell it from a stored zero.
    int32_t a = 0, b = 0, c = 7;
    EXPECT_TRUE(file->ReadInt(&a));
    EXPECT_TRUE(file->ReadInt(&b));
    EXPECT_EQ(a, 0x04030201);
    EXPECT_EQ(b, -2);
    EXPECT_TRUE(file->ReadInt(&c)); // past the end: nothing copied
    EXPECT_EQ(c, 0);
    fileSystem->Close(file);
}

TEST_F(FileSystemTest, GrowingWritesKeepEveryByte)
{
    std::string expected;
    cFS_File* file = fileSystem->Open("#grow.bin");
    // The pieces are two to five bytes long and add up to 13890, so the buffer has to grow many
    // times while keeping its earlier content.
    for (int i = 0; i < 3000; i++)
    {
        std::string piece = std::to_string(i) + ",";
        expected += piece;
        file->Write(uint32_t(piece.size()), piece.data());
    }
    EXPECT_EQ(file->size, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->buffer), file->size), expected);
    // a write that starts past the end leaves zeros in the gap
    file->SetPosition(file->size + 3);
    file->Write(1, "!");
    expected += std::string(3, '\0') + "!";
    fileSystem->Close(file);
    EXPECT_EQ(Get("User/grow.bin"), expected);
}

TEST_F(FileSystemTest, ReplacingAndCopying)
{
    // The old content is far longer than the ten bytes that replace it, so a tail left on disk
    // would show in the comparison.
    Put("Data/old.txt", std::string(5000, 'o'));
    cFS_File* file = fileSystem->Open("old.txt");
    file->FreeBuffer();
    EXPECT_EQ(file->size, 0u);
    file->WriteLine("one");
    file->WriteLine("two");
    fileSystem->Close(file);
    EXPECT_EQ(Get("Data/old.txt"), "one\r\ntwo\r\n");

    cFS_File* source = fileSystem->Open("old.txt");
    cFS_File* copy = fileSystem->Open("#backup.txt");
    // The source must still be open here, since its content is what gets copied. It is only read,
    // so closing it writes nothing.
    copy->WriteFrom(source);
    fileSystem->Close(copy);
    fileSystem->Close(source);
    EXPECT_EQ(Get("User/backup.txt"), "one\r\ntwo\r\n");
}

TEST_F(FileSystemTest, ClosingWritesOnlyWhatWasModified)
{
    Put("Data/keep.txt", "first");
    cFS_File* file = fileSystem->Open("keep.txt");
    Put("Data/keep.txt", "changed behind our back");
    fileSystem->Close(file); // only read: nothing written
    EXPECT_EQ(Get("Data/keep.txt"), "changed behind our back");

    // a file that is not among the open files is neither written nor deleted
    cFS_File stray;
    // Opening the object directly bypasses the file system's list of open files, and the folder is
    // passed separately instead of by a mark in the name.
    stray.Open("stray.txt", "Data");
    stray.WriteLine("x");
    fileSystem->Close(&stray);
    EXPECT_FALSE(fs::exists("Data/stray.txt"));
    // Reading the object after Close also relies on its not having been deleted: it lives on the
    // stack.
    EXPECT_TRUE(stray.IsModified());
}

TEST_F(FileSystemTest, EmptyModifiedFileIsCreatedEmpty)
{
    Put("Data/full.txt", "content");
    cFS_File* file = fileSystem->Open("full.txt");
    file->FreeBuffer();
    // A write of no bytes is still a write: the file counts as modified, so the flush must cut the
    // old content to nothing.
    file->Write(0, "");
    EXPECT_TRUE(file->IsModified());
    EXPECT_TRUE(file->Flush());
    EXPECT_FALSE(file->IsModified());
    fileSystem->Close(file);
    EXPECT_TRUE(fs::exists("Data/full.txt"));
    EXPECT_EQ(fs::file_size("Data/full.txt"), 0u);
    // Writing zero bytes must not be taken for a failed write, which would show a box.
    EXPECT_TRUE(platform::GetMessageBoxes().empty());
}

TEST_F(FileSystemTest, ReadOnlyFileIsNeverWritten)
{
    Put("Data/locked.txt", "locked");
    fs::permissions("Data/locked.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    cFS_File* file = fileSystem->Open("locked.txt");
    EXPECT_TRUE(file->Exists());
    EXPECT_FALSE(file->IsWritable());
    EXPECT_TRUE(file->ReadLine() == "locked");
    // The refusal comes at the write itself, not first at the close, so the buffer never becomes
    // something that needs saving.
    EXPECT_FALSE(file->Write(1, "x"));
    fileSystem->Close(file);
    fs::permissions("Data/locked.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Get("Data/locked.txt"), "locked");
}

TEST_F(FileSystemTest, FileFoundButNotReadableIsNeitherMissingNorReplaced)
{
    if (!MakeUnreadableFile("User/config.vsc")) GTEST_SKIP() << "no unreadable file can be made here";
    cFS_File* file = fileSystem->Open("#config.vsc");
    EXPECT_TRUE(file->Exists());
    // Compare a missing file, which is writable. Were this one treated as missing, the close would
    // replace content that nobody could read.
    EXPECT_FALSE(file->IsWritable());
    EXPECT_EQ(Newest(), "FileSystem[FILESYSTEM]: Error: Cannot read file 'User/config.vsc'.");
    // what a writer of the whole file does: nothing of it reaches the disk
    file->FreeBuffer();
    file->WriteLine("screensize 800 600");
    fileSystem->Close(file);
    // The helper may leave a link or a file of 8 bytes, and either is accepted. The replacement
    // line would have made a plain file of 20 bytes. The link is tested first because file_size
    // follows links and throws if the target is missing.
    EXPECT_TRUE(fs::is_symlink("User/config.vsc") || fs::file_size("User/config.vsc") == 8);
    EXPECT_TRUE(platform::GetMessageBoxes().empty());
}

TEST_F(FileSystemTest, FifoWhereAFileIsExpectedIsMissing)
{
    ASSERT_EQ(mkfifo("Data/pipe.vsc", 0600), 0);
    // nobody writes the FIFO: opening it for reading would wait for ever
    cFS_File* file = fileSystem->Open("pipe.vsc");
    EXPECT_FALSE(file->Exists());
    fileSystem->Close(file);
    EXPECT_TRUE(fs::is_fifo("Data/pipe.vsc"));
}

TEST_F(FileSystemTest, FailedWriteBackKeepsTheOldFileAndTheMark)
{
    Put("Data/world.vsc", "old world\r\n");
    cFS_File* file = fileSystem->Open("world.vsc");
    file->FreeBuffer();
    file->WriteLine("new world");

    // Only the next write fails, so the close at the end of the test can succeed with the same
    // buffer.
    platform::FailNextWriteFile();
    EXPECT_FALSE(file->Flush());
    EXPECT_TRUE(file->IsModified());
    EXPECT_EQ(Get("Data/world.vsc"), "old world\r\n");
    auto boxes = platform::GetMessageBoxes();
    // One failure gives two boxes, first for the platform call and then for the write as a whole.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "WriteFile failed!");
    EXPECT_EQ(boxes[1].text, "Write failed!");
    EXPECT_EQ(boxes[1].caption, "Fatal Error!");
    EXPECT_EQ(
        Newest(),
        "FileSystem[FILESYSTEM]: Error: Cannot write file 'Data/world.vsc'. The file on disk is unchanged.");
    // nothing half-written is left beside it
    int entries = 0;
    // Counts whatever lies in Data besides the file itself, so a leftover temporary file of any
    // name is noticed.
    for (auto& entry : fs::directory_iterator("Data"))
        entries += entry.path().filename() != "world.vsc";
    EXPECT_EQ(entries, 0);

    // the mark is kept, so the next flush (here the close) writes it
    fileSystem->Close(file);
    EXPECT_EQ(Get("Data/world.vsc"), "new world\r\n");
}

TEST_F(FileSystemTest, FileThatCannotBeCreatedIsReported)
{
    // Opening succeeds because nothing is created yet. The missing folder shows up only at the
    // flush, which does not create it.
    cFS_File* file = fileSystem->Open("#Profiles/anna.vsc"); // the folder does not exist
    file->WriteLine("Money 10");
    EXPECT_FALSE(file->Flush());
    EXPECT_TRUE(file->IsModified());
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "WriteFile failed!");
    EXPECT_EQ(boxes[1].text, "Write failed!");
    EXPECT_EQ(Newest(), "FileSystem[FILESYSTEM]: Error: Cannot write file 'User/Profiles/anna.vsc'. The file "
                        "on disk is unchanged.");
    // The file is still marked as modified, but a failed write does not keep it open: it leaves
    // the list, and its text is lost.
    fileSystem->Close(file);
    EXPECT_FALSE(fs::exists("User/Profiles"));
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
}
