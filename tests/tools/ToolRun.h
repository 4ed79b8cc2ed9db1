// Runs the asset tools as the build made them (OSTRA_TOOLS_DIR) inside a scratch folder of the test.
// The tools are separate programs, so their tests only see files and exit codes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace toolrun
{

inline std::string Tool(const std::string& name)
{
    return std::string(OSTRA_TOOLS_DIR) + "/" + name;
}

inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(p, ec);
    std::vector<uint8_t> bytes(ec ? 0 : size_t(size));
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

inline void WriteText(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// the build's Data/ and branding/ copied into folder, where the game may rewrite them (its model loader
// compiles text models and removes them): no test changes the build's own copy, which others read meanwhile
inline void CopyBuiltGame(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const char* part : {"Data", "branding"})
        std::filesystem::copy(std::filesystem::path(OSTRA_BUILD_DIR) / part, folder / part,
                              std::filesystem::copy_options::recursive);
}

// a fresh folder per test, removed afterwards
class Scratch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir =
            std::filesystem::temp_directory_path() / (std::string("ostra_tools_") + info->test_suite_name() +
                                                      "_" + info->name() + "_" + std::to_string(stamp));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // runs a tool with quoted arguments; its messages go to a file that Messages() reads
    int Run(const std::string& tool, const std::vector<std::string>& args)
    {
        std::string cmd = Quote(Tool(tool));
        for (const std::string& a : args)
            cmd += " " + Quote(a);
        cmd += " 2>" + Quote(Path("messages.txt"));
        return std::system(cmd.c_str());
    }

    std::string Messages() const
    {
        std::vector<uint8_t> b = ReadBytes(dir / "messages.txt");
        return std::string(b.begin(), b.end());
    }

    // a tool given a bad input (written here as text) must fail, leave none of its outputs and, where a
    // message is given, say it
    void ExpectRefused(const std::string& tool, const std::string& input,
                       const std::vector<std::string>& outputs, const std::string& text,
                       const char* message = nullptr)
    {
        WriteText(dir / input, text);
        std::vector<std::string> args{Path(input)};
        for (const std::string& output : outputs)
            args.push_back(Path(output));
        EXPECT_NE(Run(tool, args), 0) << text;
        if (message)
        {
            EXPECT_NE(Messages().find(message), std::string::npos) << text << Messages();
        }
        for (const std::string& output : outputs)
            EXPECT_FALSE(std::filesystem::exists(dir / output)) << text;
    }

    std::filesystem::path dir;
};

} // namespace toolrun
