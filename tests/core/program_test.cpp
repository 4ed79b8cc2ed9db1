// Black-box runs of the real program: a temporary working folder with Data/, a temporary user folder and a
// private folder for window announcements, the console read from standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace
{
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // other test programs (other builds too) may run the same test at the same time
        root = std::filesystem::temp_directory_path() /
               ("ostra_program_" + std::to_string(getpid()) + "_" + std::to_string(std::random_device()()) +
                "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "work" / "Data" / "scripts");
        std::filesystem::create_directories(root / "user");
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        Write(root / "work" / "Data" / "scripts" / "init.vsc", "echo \"start script\"\r\n");
    }

    void TearDown() override { std::filesystem::remove_all(root); }

    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string Environment() const
    {
        return "cd '" + (root / "work").string() + "' && export OSTRA_PLATFORM=headless XDG_DATA_HOME='" +
               (root / "user").string() + "' XDG_RUNTIME_DIR='" + (root / "run").string() + "'; ";
    }

    // runs the program to its end; its exit code, standard error in output
    int Run(std::string* output)
    {
        std::string command = Environment() + "timeout 20 " + OSTRA_PROGRAM + " </dev/null 2>'" +
                              (root / "err.txt").string() + "' >/dev/null";
        int status = std::system(command.c_str());
        *output = Read(root / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path root;
};
} // namespace

TEST_F(ProgramTest, RunsTheConfigurationAndQuits)
{
    Write(root / "user" / "Morvane" / "Quillmoor" / "config.vsc", "echo hello\r\nquit\r\n");
    std::string output;
    EXPECT_EQ(Run(&output), 0);
    // clang-format off
    const char* order[] = {"Ostra Engine [", "Application: Quillmoor", "Ostra: Initializing...",
                           "Ostra: Config file found. Loading...", "\nhello\n", "Ostra: Config loaded.",
                           "Ostra: Initialization completed.", "start script", "Ostra: Application initialized."};
    // clang-format on
    size_t previous = 0;
    for (const char* line : order)
    {
        size_t at = output.find(line, previous);
        ASSERT_NE(at, std::string::npos) << line << "\n" << output;
        previous = at;
    }
    EXPECT_TRUE(std::filesystem::is_directory(root / "user" / "Morvane" / "Quillmoor"));
}

TEST_F(ProgramTest, SecondInstanceRaisesTheFirstAndSaysWhyItEnds)
{
    // the first instance runs until it is killed; the second finds its window
    std::string first = root.string() + "/first.txt";
    std::string script = Environment() + "{ timeout 60 " + OSTRA_PROGRAM + " </dev/null 2>'" + first +
                         "' >/dev/null & pid=$!; "
                         "for i in $(seq 1 600); do grep -q 'Application initialized' '" +
                         first +
                         "' && break; sleep 0.05; done; "
                         "timeout 30 " +
                         OSTRA_PROGRAM + " </dev/null >'" + root.string() +
                         "/second.txt' 2>&1; code=$?; kill $pid; wait $pid; exit $code; }";
    int status = std::system(script.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Read(first).find("Application initialized"), std::string::npos) << Read(first);
    // no console exists to say it, and an empty output would look like a run that worked
    EXPECT_EQ(Read(root / "second.txt"), "Ostra: Another instance is running; this one ends.\n");
}

namespace
{
// The program under test linked into a folder of the test's own (a copy where a link is not possible), so
// that the folder beside the program is one the test lays out.
std::filesystem::path PlaceProgram(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::path program = folder / "quillmoor";
    std::error_code failed;
    std::filesystem::create_hard_link(OSTRA_PROGRAM, program, failed);
    if (failed) std::filesystem::copy_file(OSTRA_PROGRAM, program);
    return program;
}

// The program at that path started in a folder of its own, "elsewhere", with a configuration that quits; its
// exit code (-1 when it did not exit), standard error in output
int RunElsewhere(const std::filesystem::path& program, std::string* output)
{
    const std::filesystem::path root = program.parent_path().parent_path();
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directories(root / "user" / "Morvane" / "Quillmoor");
    std::ofstream(root / "user" / "Morvane" / "Quillmoor" / "config.vsc", std::ios::binary) << "quit\r\n";
    std::string command =
        "cd '" + (root / "elsewhere").string() + "' && OSTRA_PLATFORM=headless XDG_DATA_HOME='" +
        (root / "user").string() + "' XDG_RUNTIME_DIR='" + (root / "run").string() + "' timeout 20 '" +
        program.string() + "' </dev/null 2>'" + (root / "err.txt").string() + "' >/dev/null";
    int status = std::system(command.c_str());
    std::ifstream in(root / "err.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST_F(ProgramTest, StartedElsewhereItWorksInTheFolderOfTheProgramWhenThatHoldsTheData)
{
    std::string output;
    EXPECT_EQ(RunElsewhere(PlaceProgram(root / "work"), &output), 0) << output;
    EXPECT_NE(output.find("start script"), std::string::npos) << output;
}

TEST_F(ProgramTest, WithoutDataBesideItOrInTheWorkingFolderItSaysWhereItLookedAndEnds)
{
    std::string output;
    EXPECT_EQ(RunElsewhere(PlaceProgram(root / "bin"), &output), 1) << output;
    std::string folder = std::filesystem::canonical(root / "elsewhere").string();
    EXPECT_NE(output.find("Fatal Error!"), std::string::npos) << output;
    EXPECT_NE(output.find("Cannot find the folder 'Data' in '" + folder + "'."), std::string::npos) << output;
    // nothing was started: no user files, no start-up lines
    EXPECT_EQ(output.find("Ostra Engine ["), std::string::npos) << output;
}
