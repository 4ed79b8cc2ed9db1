// Writes a skinned grid of 101 × 101 vertices (20,000 triangles, four bones, every vertex weighted to all
// four, two clusters) as a text model into a scratch Data/ folder, then loads it five times from text (each
// load compiles the binary form and removes the text, so the text is written again before each) and five
// times from the binary form. Prints the median time of each and the ratio.
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSkin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Times loading one generated model along two paths. main builds the text once with GenerateModel,
// then alternates writing it and calling LoadSeconds. The second loop writes nothing and reads
// what the last text load left behind, so the text runs must come first. Everything happens with a
// scratch folder as the working directory, because the object is loaded by a relative name, and
// the triangle counts reported back show whether both paths produced a skin.
const int kSide = 101; // vertices per row and column
const int kRuns = 5;

std::string GenerateModel()
{
    std::string text;
    // snprintf cuts off what does not fit, so a block written in one call has to stay under 160
    // bytes; the longest here, a bone's four lines, takes about 70.
    char line[160];
    const char* bones[] = {"Hip", "Spine", "Neck", "Head"};
    for (int b = 0; b < 4; b++)
    {
        std::snprintf(line, sizeof line,
                      "*BONE %s\r\n*PARENT %s\r\n*NEUTRALPOS 0 %d 0\r\n*NEUTRALROT 0 0 %d\r\n", bones[b],
                      b == 0 ? "Scene_Root" : bones[b - 1], b * 10, b * 5);
        text += line;
    }
    text += "*MESH Sheet\r\n*PARENT Scene_Root\r\n";
    std::snprintf(line, sizeof line, "*VERTICES %d\r\n", kSide * kSide);
    text += line;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
        {
            // The modulo gives a small relief: x = 3, y = 4 yields 12 % 7 = 5 and the line "1.5000
            // 2.0000 0.5000".
            std::snprintf(line, sizeof line, "%.4f %.4f %.4f\r\n", x * 0.5f, y * 0.5f, (x * y % 7) * 0.1f);
            text += line;
        }
    int quads = (kSide - 1) * (kSide - 1);
    std::snprintf(line, sizeof line, "*INDICES %d\r\n", 2 * quads);
    text += line;
    for (int y = 0; y + 1 < kSide; y++)
        for (int x = 0; x + 1 < kSide; x++)
        {
            // For the first quad a is 0 and the lines are "0 1 101" and "1 102 101": both
            // triangles share the diagonal 1-101 and wind the same way.
            int a = y * kSide + x;
            std::snprintf(line, sizeof line, "%d %d %d\r\n%d %d %d\r\n", a, a + 1, a + kSide, a + 1,
                          a + kSide + 1, a + kSide);
            text += line;
        }
    text += "*NORMALS\r\n";
    for (int v = 0; v < kSide * kSide; v++)
        text += "0 0 1\r\n";
    text += "*UVS\r\n";
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
        {
            std::snprintf(line, sizeof line, "%.4f %.4f\r\n", x / float(kSide - 1), y / float(kSide - 1));
            text += line;
        }
    text += "*CLUSTER front\r\n";
    // A cluster lists triangle numbers, not vertices: 0 to 9999 here and 10000 to 19999 below, so
    // each triangle belongs to exactly one cluster.
    for (int t = 0; t < quads; t++)
    {
        std::snprintf(line, sizeof line, "%d\r\n", t);
        text += line;
    }
    text += "*CLUSTER back\r\n";
    for (int t = quads; t < 2 * quads; t++)
    {
        std::snprintf(line, sizeof line, "%d\r\n", t);
        text += line;
    }
    text += "*DEFORMERS\r\nHip\r\nSpine\r\nNeck\r\nHead\r\n*WEIGHTS\r\n";
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
        {
            // The four weights add up to 1 in every row, in the order of the deformers above;
            // halfway up, f = 0.5 gives 0.5, 0.25, 0.15 and 0.1.
            float f = y / float(kSide - 1);
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f\r\n", 1 - f, f * 0.5f, f * 0.3f, f * 0.2f);
            text += line;
        }
    return text;
}

// Sorts its own copy and needs at least one value; of five it takes index 2, of an even number the
// upper of the middle two.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double LoadSeconds(int* triangles)
{
    cAnimatedObject object;
    auto start = std::chrono::steady_clock::now();
    object.LoadModel(1.0f, 0xFFFFFFFF, "bench/sheet");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *triangles = 0;
    // Runs after the clock has stopped. A missing node or a model that is not a skin leaves the
    // count at 0.
    if (cBone* node = object.FindNode("Sheet"))
        if (cSkin* skin = dynamic_cast<cSkin*>(node->GetModel(0)))
            for (int s = 0; s < skin->GetSlotCount(); s++)
                *triangles += skin->GetIndexCount(s) / 3;
    return seconds;
}

} // namespace

int main()
{
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "ostra_models_bench";
    // Clears what an interrupted run may have left, so that no old binary form is found.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Data/Models/bench");
    std::filesystem::current_path(folder);
    {
        cInterpreter interpreter;
        cFileSystem files;
        files.Init();
        std::string text = GenerateModel();
        std::filesystem::path textPath = folder / "Data/Models/bench/sheet.v3dt";

        std::vector<double> fromText, fromBinary;
        int triangles = 0, binaryTriangles = 0;
        for (int run = 0; run < kRuns; run++)
        {
            // The temporary stream closes at the end of this statement, so the whole text is on
            // disk before the load starts; binary mode keeps the line ends as generated.
            std::ofstream(textPath, std::ios::binary) << text;
            fromText.push_back(LoadSeconds(&triangles));
        }
        bool compiled = !std::filesystem::exists(textPath);
        for (int run = 0; run < kRuns; run++)
            fromBinary.push_back(LoadSeconds(&binaryTriangles));

        std::printf(
            "loading a skinned model of %d triangles (text %zu bytes, binary %ju bytes), median of %d\n",
            triangles, text.size(),
            std::uintmax_t(std::filesystem::file_size(folder / "Data/Models/bench/sheet.v3d")), kRuns);
        std::printf("  from text     %8.2f ms%s\n", Median(fromText) * 1000,
                    compiled ? "" : " (the text was not compiled!)");
        std::printf("  from binary   %8.2f ms (%d triangles)\n", Median(fromBinary) * 1000, binaryTriangles);
        std::printf("  ratio         %8.1f (goal at least 20)\n", Median(fromText) / Median(fromBinary));
    }
    // Leaves the folder before deleting it, since some platforms refuse to remove the current
    // directory.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
    return 0;
}
