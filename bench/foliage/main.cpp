// The grass of a garden at two sizes, 2,000 and 16,000 blades, planted as the world's rebuild plants them
// (four controls: two circles, two rectangles), then sorted by y; and a frame of it: the wind's sway over
// every blade and the vertex rebuild. Each operation is timed over enough rounds to last, per operation in
// microseconds; the ratio of the large size's time to the small one's is what the growth costs for eight
// times the blades. Three runs, then min, median and max of each figure.
#include "scene/cFoliage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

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

struct Figures
{
    double rebuild; // microseconds per planting and sort
    double frame;   // microseconds per sway and vertex build
};

Figures Measure(int blades, int rounds)
{
    cFoliage foliage;
    foliage.SetAtlas2x2();
    Figures f{};
    Clock::time_point t0 = Clock::now();
    for (int r = 0; r < rounds; r++)
    {
        Plant(foliage, blades);
        foliage.SortBlades();
    }
    f.rebuild = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
    if (foliage.GetBladeCount() != blades)
        std::printf("planted %d, not %d\n", foliage.GetBladeCount(), blades);

    int frames = rounds * 4;
    t0 = Clock::now();
    for (int r = 0; r < frames; r++)
    {
        foliage.Animate(0.016f);
        foliage.Build();
    }
    f.frame = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames;
    if (foliage.GetVertexCount() != 4 * blades) std::printf("built %d vertices\n", foliage.GetVertexCount());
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
    const int kSmall = 2000, kLarge = 16000;
    std::vector<double> smallRebuild, largeRebuild, smallFrame, largeFrame, rebuildRatio, frameRatio;
    std::printf("grass of %d and %d blades; times per operation in microseconds\n", kSmall, kLarge);
    for (int run = 1; run <= 3; run++)
    {
        Figures s = Measure(kSmall, 400);
        Figures l = Measure(kLarge, 50);
        smallRebuild.push_back(s.rebuild);
        largeRebuild.push_back(l.rebuild);
        smallFrame.push_back(s.frame);
        largeFrame.push_back(l.frame);
        rebuildRatio.push_back(l.rebuild / s.rebuild);
        frameRatio.push_back(l.frame / s.frame);
        std::printf("run %d: rebuild %9.2f / %9.2f (x%.2f)   frame %9.2f / %9.2f (x%.2f)\n", run, s.rebuild,
                    l.rebuild, l.rebuild / s.rebuild, s.frame, l.frame, l.frame / s.frame);
    }
    Summary("rebuild, 2,000 blades", smallRebuild);
    Summary("rebuild, 16,000 blades", largeRebuild);
    Summary("rebuild ratio 16,000/2,000", rebuildRatio);
    Summary("frame, 2,000 blades", smallFrame);
    Summary("frame, 16,000 blades", largeFrame);
    Summary("frame ratio 16,000/2,000", frameRatio);
    return 0;
}
