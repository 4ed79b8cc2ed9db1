// The grass of a garden at two sizes, 2,000 and 16,000 blades, planted as the world's rebuild plants them
// (four controls: two circles, two rectangles), then sorted by y; and a frame of it: the wind's sway over
// every blade and the vertex rebuild. The two sizes are timed in turns, in short blocks of a few
// operations (about a millisecond each), and each size's time per operation is that of its fastest
// block: on a shared machine the other blocks are the ones something else ran in, and taking turns
// gives both sizes the same machine. The ratio of the large size's time to the small one's is what the
// growth costs for eight times the blades. Three runs, then min, median and max of each figure.
#include "scene/cFoliage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

const int kSmall = 2000, kLarge = 16000;
const int kBlocks = 40; // per size and kind of operation, in turns

void Plant(cFoliage& foliage, int blades)
{
    int quarter = blades / 4;
    cVector3 facing(0, 1, 0);
    foliage.Clear();
    foliage.AddBladesInCircle(quarter, 0, 2, 6, 0xFF80C040, 0, -60, -40, 0, 80, facing);
    foliage.AddBladesInCircle(quarter, 1, 2, 6, 0xFF80C040, 0, 70, 30, 0, 60, facing);
    foliage.AddBladesInRectangle(quarter, 2, 2, 6, 0xFF80C040, 0, -140, 140, -100, -60, 0, facing);
    foliage.AddBladesInRectangle(blades - 3 * quarter, 3, 2, 6, 0xFF80C040, 0, -140, 140, 60, 100, 0, facing);
}

void Rebuild(cFoliage& foliage, int blades)
{
    Plant(foliage, blades);
    foliage.SortBlades();
}

void Frame(cFoliage& foliage, int)
{
    foliage.Animate(0.016f);
    foliage.Build();
}

// microseconds per operation in the fastest block of `count` operations
template <typename Operation> double Block(Operation operation, cFoliage& foliage, int blades, int count)
{
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < count; i++)
        operation(foliage, blades);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / count;
}

struct Figures
{
    double small, large;
};

template <typename Operation>
Figures Measure(Operation operation, cFoliage& small, cFoliage& large, int perBlock)
{
    Figures f{1e30, 1e30};
    for (int b = 0; b < kBlocks; b++)
    {
        f.small = std::min(f.small, Block(operation, small, kSmall, perBlock * kLarge / kSmall));
        f.large = std::min(f.large, Block(operation, large, kLarge, perBlock));
    }
    return f;
}

void Summary(const char* label, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%-28s min %10.2f  median %10.2f  max %10.2f\n", label, values[0], values[1], values[2]);
}

} // namespace

int main()
{
    std::vector<double> smallRebuild, largeRebuild, smallFrame, largeFrame, rebuildRatio, frameRatio;
    std::printf("grass of %d and %d blades; times per operation in microseconds, the fastest of %d blocks "
                "taken in turns\n",
                kSmall, kLarge, kBlocks);
    for (int run = 1; run <= 3; run++)
    {
        cFoliage small, large;
        small.SetAtlas2x2();
        large.SetAtlas2x2();
        Figures rebuild = Measure(Rebuild, small, large, 1);
        if (small.GetBladeCount() != kSmall || large.GetBladeCount() != kLarge)
            std::printf("planted %d and %d blades\n", small.GetBladeCount(), large.GetBladeCount());
        Figures frame = Measure(Frame, small, large, 8);
        if (large.GetVertexCount() != 4 * kLarge) std::printf("built %d vertices\n", large.GetVertexCount());
        smallRebuild.push_back(rebuild.small);
        largeRebuild.push_back(rebuild.large);
        smallFrame.push_back(frame.small);
        largeFrame.push_back(frame.large);
        rebuildRatio.push_back(rebuild.large / rebuild.small);
        frameRatio.push_back(frame.large / frame.small);
        std::printf("run %d: rebuild %9.2f / %9.2f (x%.2f)   frame %9.2f / %9.2f (x%.2f)\n", run,
                    rebuild.small, rebuild.large, rebuild.large / rebuild.small, frame.small, frame.large,
                    frame.large / frame.small);
    }
    Summary("rebuild, 2,000 blades", smallRebuild);
    Summary("rebuild, 16,000 blades", largeRebuild);
    Summary("rebuild ratio 16,000/2,000", rebuildRatio);
    Summary("frame, 2,000 blades", smallFrame);
    Summary("frame, 16,000 blades", largeFrame);
    Summary("frame ratio 16,000/2,000", frameRatio);
    return 0;
}
