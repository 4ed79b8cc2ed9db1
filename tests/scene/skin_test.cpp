// The skinned mesh: choosing the four strongest influences, the weighted skinning pass, baking the mesh's
// placement on the first pass, when later passes skin (bones playing, forced, the skinning interval), and
// the shape kind that fills the outline of its records.
#include "scene/cSkin.h"

#include "scene/cBone.h"
#include "scene/cSkinShape.h"
#include "tests/render/BodyTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// A vertex takes 36 bytes: the position at 0, the normal at 12 and the colour at 24. The bytes are
// copied out because the buffer is raw. Nothing checks the index, so the vertices must already
// exist, through a skinning pass or SetVertexCount.
cVector3 VertexPosition(cSkin& skin, int i)
{
    cVector3 p;
    std::memcpy(&p, skin.GetVertexData() + 36 * i, 12);
    return p;
}

cVector3 VertexNormal(cSkin& skin, int i)
{
    cVector3 n;
    std::memcpy(&n, skin.GetVertexData() + 36 * i + 12, 12);
    return n;
}

uint32_t VertexColour(cSkin& skin, int i)
{
    uint32_t c;
    std::memcpy(&c, skin.GetVertexData() + 36 * i + 24, 4);
    return c;
}

// A bone of -1 marks an empty slot. Sorting makes the result independent of which slot an
// influence landed in, and the weights come back as stored, not normalised.
std::vector<float> SortedWeights(const cSkinRecord& record)
{
    std::vector<float> weights;
    for (const cSkinInfluence& influence : record.influences)
        if (influence.bone != -1) weights.push_back(influence.weight);
    std::sort(weights.begin(), weights.end());
    return weights;
}

class Skins : public BodyTree
{
protected:
    // a bone of its own whose bind pose is the identity and whose skeleton then becomes a translation
    cBone* MovedBone(const char* name, float x, float y, float z)
    {
        cBone* bone = new cBone;
        bone->SetName(name);
        bone->Attach(world);
        // The order matters: the first transform, made while the bone is at the origin, fixes the
        // bind pose as the identity. Had the bone been moved before it, the offset would belong to
        // the bind pose and cancel out of the skinning matrix.
        bone->UpdateTransform(cMatrix4(), false);
        bone->SetPositionXYZ(x, y, z);
        bone->UpdateTransform(cMatrix4(), false);
        return bone;
    }
};

// A repeated bone keeps its slot and the larger weight. Once four slots are taken, a new bone
// replaces the weakest only if it is stronger: 0.25 pushes out 0.1, while 0.1 against a weakest of
// 0.4 is dropped. The stored weights need not add up to 1.
TEST_F(Skins, AVertexKeepsOneInfluencePerBoneAndTheFourStrongest)
{
    struct
    {
        const char* name;
        std::vector<std::pair<int, float>> weights; // bone index, weight
        std::vector<float> kept;                    // ascending
    } cases[] = {
        {"one bone three times keeps its largest", {{0, 0.5f}, {0, 0.3f}, {0, 0.2f}}, {0.5f}},
        {"five bones drop the weakest",
         {{0, 0.1f}, {1, 0.4f}, {2, 0.2f}, {3, 0.3f}, {4, 0.25f}},
         {0.2f, 0.25f, 0.3f, 0.4f}},
        {"a weaker fifth changes nothing",
         {{0, 0.5f}, {1, 0.4f}, {2, 0.6f}, {3, 0.7f}, {4, 0.1f}},
         {0.4f, 0.5f, 0.6f, 0.7f}},
        {"zero and negative weights are never stored", {{0, 0.0f}, {1, -0.5f}, {2, 0.3f}}, {0.3f}},
    };
    for (const auto& c : cases)
    {
        cSkin skin;
        skin.AddVertex(0, 0, 0);
        for (const auto& [bone, weight] : c.weights)
            skin.AddBoneWeight(0, bone, weight);
        EXPECT_EQ(SortedWeights(skin.GetRecord(0)), c.kept) << c.name;
    }

    cSkin skin; // records out of range are left alone
    skin.AddVertex(0, 0, 0);
    // Only record 0 exists, so 1 is the first index past the end.
    skin.AddBoneWeight(1, 0, 0.5f);
    skin.AddBoneWeight(-1, 0, 0.5f);
    skin.SetVertexNormal(3, cVector3(1, 0, 0));
    EXPECT_TRUE(SortedWeights(skin.GetRecord(0)).empty());
    // A new record's normal is (0, 0, -1) until it is set.
    EXPECT_FLOAT_EQ(skin.GetRecord(0).normal.z, -1);
}

TEST_F(Skins, AssignWeightListsEachBoneOnceAndRefusesNull)
{
    // The skin keeps pointers to the bones, so they are declared first and outlive it.
    cBone a, b;
    cSkin skin;
    skin.AddVertex(0, 0, 0);
    skin.AddVertex(1, 0, 0);
    skin.AssignWeight(0, &a, 0.5f);
    skin.AssignWeight(1, &b, 0.5f);
    skin.AssignWeight(1, &a, 0.25f);
    skin.AssignWeight(0, &b, 0); // dropped
    ASSERT_EQ(skin.GetBones().GetCount(), 2);
    EXPECT_EQ(skin.GetBones()[0], &a);
    EXPECT_EQ(SortedWeights(skin.GetRecord(0)), std::vector<float>{0.5f});
    // Reading the log also empties it, so the next call returns only what the null bone caused.
    Lines();
    skin.AssignWeight(0, nullptr, 0.75f);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Warning! Weight assigned to null!"});
    EXPECT_EQ(skin.GetBones().GetCount(), 2);
    skin.AssignWeight(0, nullptr, 0); // no weight, no warning
    EXPECT_TRUE(Lines().empty());
}

// The weights arrive in rising order, so 0.4 pushes out 0.05 and 0.5 pushes out 0.1. Bone i shifts
// the vertex from x = 1 by 10(i + 1), so the last four give 31, 41, 51 and 61. Weighted, that is
// 6.2 + 12.3 + 20.4 + 30.5 = 69.4, and divided by the total of 1.4 about 49.57.
TEST_F(Skins, SixWeightsSkinByTheFourStrongestNormalised)
{
    cSkin skin;
    skin.AddVertex(1, 0, 0);
    skin.SetVertexNormal(0, cVector3(0, 0, -1));
    const float weights[] = {0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    float sumX = 0, sumWeight = 0;
    for (int i = 0; i < 6; i++)
    {
        cBone* bone = MovedBone(("Bone" + std::to_string(i)).c_str(), float(10 * (i + 1)), 0, 0);
        skin.AssignWeight(0, bone, weights[i]);
        if (i >= 2)
        {
            sumX += weights[i] * (1 + 10 * (i + 1));
            sumWeight += weights[i];
        }
    }
    // Calling the pass directly skips the conditions UpdateTransform puts on it: no skinning has
    // been enabled and no bone plays.
    skin.Skin();
    ASSERT_EQ(skin.GetVertexCount(), 1);
    EXPECT_NEAR(VertexPosition(skin, 0).x, sumX / sumWeight, 1e-4f);
    EXPECT_NEAR(VertexNormal(skin, 0).z, -1, 1e-6f); // normalised, not divided by the total
}

TEST_F(Skins, RestPoseWithoutWeightsOrUnderIdentityBones)
{
    cBone* still = MovedBone("Still", 0, 0, 0);
    cSkin skin;
    skin.AddVertex(1, 2, 3);
    skin.AddVertex(4, 5, 6);
    skin.SetVertexNormal(1, cVector3(0, 2, 0));
    // Halved by the weight, x = 4 becomes 2, and dividing by the total of 0.5 brings back 4. The
    // normal of length 2 comes out with length 1.
    skin.AssignWeight(1, still, 0.5f); // total 0.5: the sum is divided by it
    skin.Skin();
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).y, 2);
    EXPECT_FLOAT_EQ(VertexNormal(skin, 0).z, -1);
    EXPECT_FLOAT_EQ(VertexPosition(skin, 1).x, 4);
    EXPECT_FLOAT_EQ(VertexNormal(skin, 1).y, 1);

    // Writing the slot directly goes round AssignWeight, which would only store indices from the
    // bone list. That list has one bone, so 7 is out of range and the vertex keeps its rest
    // position.
    skin.GetRecords()[0].influences[0] = {7, 1.0f}; // an index past the bone list reads as no bone
    skin.Skin();
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).x, 1);
}

TEST_F(Skins, FirstPassBakesThePlacementLaterOnesSkinOnlyWhileABonePlays)
{
    cBone* bone = MovedBone("Bone", 0, 0, 0);
    // The track runs from x = 0 at key 0 to x = 10 at key 1, so advancing by 0.5 below puts the
    // bone at x = 5 and the vertex at 1 + 5 = 6.
    bone->GetTrack(0)->SetPositionKey(0, cVector3(0, 0, 0));
    bone->GetTrack(0)->SetPositionKey(1, cVector3(10, 0, 0));
    cSkin skin;
    skin.AddVertex(1, 0, 0);
    skin.AssignWeight(0, bone, 1);
    skin.EnableSkinning();
    skin.SetPosition(0, 5, 0); // the mesh's own placement

    cMatrix4 parent;
    parent.m[14] = 100;
    skin.UpdateTransform(parent, false); // bakes even unmarked
    EXPECT_TRUE(skin.IsBaked());
    EXPECT_FLOAT_EQ(skin.GetRecord(0).position.y, 5);
    // The placement has moved into the records, so the local matrix is cleared; otherwise the 5
    // would be applied twice. The parent's 100 stays out of the vertices and shows up only in the
    // world matrix.
    EXPECT_FLOAT_EQ(skin.GetLocalMatrix().m[13], 0);
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).y, 5);
    EXPECT_EQ(VertexColour(skin, 0), 0xFFFFFFFFu); // model colour 0 shows white

    bone->PlayAnimation(0);
    bone->Update(0.01f, 0.5f);
    // The bone's matrices have to be renewed before the skin's pass, which reads them.
    bone->UpdateTransform(cMatrix4(), false);
    skin.UpdateTransform(parent, false); // unmarked: not skinned
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).x, 1);
    skin.UpdateTransform(parent, true);
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).x, 6);
    EXPECT_FLOAT_EQ(skin.GetWorldMatrix().m[14], 100);

    bone->StopAnimation();
    // The bone is back at the origin, so skinning now would give x = 1. The vertex staying at 6
    // proves that the pass left it alone.
    bone->SetPositionXYZ(0, 0, 0);
    bone->UpdateTransform(cMatrix4(), false);
    skin.UpdateTransform(parent, true); // no bone plays
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).x, 6);
    skin.ForceSkinning();
    skin.UpdateTransform(parent, true);
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).x, 1);
    // Forcing lasts for one pass, which clears the flag.
    EXPECT_FALSE(skin.IsSkinningForced());

    skin.SetColor(0xFF102030);
    skin.UpdateTransform(parent, true); // a colour change still reaches the vertices
    EXPECT_EQ(VertexColour(skin, 0), 0xFF102030u);
    EXPECT_FALSE(skin.IsDirty());
}

TEST_F(Skins, TheIntervalSkinsEveryNthMarkedPassUnlessForced)
{
    cBone* bone = MovedBone("Bone", 0, 0, 0);
    bone->GetTrack(0)->SetPositionKey(0, cVector3(0, 0, 0));
    // The bone moves by 1 in every frame, so a vertex that keeps its x shows that its frame was
    // not skinned.
    bone->GetTrack(0)->SetPositionKey(100, cVector3(100, 0, 0));
    // the frames of eight in which the vertex moved, with the skin forced in one frame (-1: none)
    auto skinnedFrames = [&](int forcedFrame)
    {
        // Each run has its own skin, so the interval count starts afresh, while the bone is shared
        // by both runs.
        cSkin skin;
        skin.AddVertex(0, 0, 0);
        skin.AssignWeight(0, bone, 1);
        skin.EnableSkinning();
        skin.SetSkinningInterval(3);
        skin.UpdateTransform(cMatrix4(), true); // the bake
        bone->PlayAnimation(0);
        std::vector<int> frames;
        for (int frame = 0; frame < 8; frame++)
        {
            bone->Update(0.01f, 1.0f);
            bone->UpdateTransform(cMatrix4(), false);
            if (frame == forcedFrame) skin.ForceSkinning();
            float before = VertexPosition(skin, 0).x;
            skin.UpdateTransform(cMatrix4(), true);
            if (VertexPosition(skin, 0).x != before) frames.push_back(frame);
        }
        return frames;
    };
    EXPECT_EQ(skinnedFrames(-1), (std::vector<int>{0, 3, 6}));
    // After frame 3 the count takes in 5, 6 and 7 but not the forced 4, so the next regular pass
    // moves from 6 to 7.
    EXPECT_EQ(skinnedFrames(4), (std::vector<int>{0, 3, 4, 7})); // a forced pass is not counted
}

// Without EnableSkinning the placement stays in the matrices, so the world matrix carries the 7.
TEST_F(Skins, AMeshWithoutSkinningNeverBakes)
{
    cSkin skin;
    skin.AddVertex(3, 0, 0);
    skin.SetVertexCount(1, true);
    // The buffer is zeroed while the record holds x = 3, so any skinning pass would be seen in the
    // vertex.
    std::memset(skin.GetVertexData(), 0, 36);
    skin.SetPosition(0, 0, 7);
    skin.UpdateTransform(cMatrix4(), true);
    EXPECT_FALSE(skin.IsBaked());
    EXPECT_FLOAT_EQ(skin.GetWorldMatrix().m[14], 7);
    EXPECT_FLOAT_EQ(VertexPosition(skin, 0).x, 0); // its vertices are the loader's, untouched
}

} // namespace

namespace
{

// Four corners make two triangles and so six indices. This format takes 16 bytes a vertex, the
// position and then the colour at 12, and the records' z of 5 is dropped to 0.
TEST(SkinShape, FillsTheOutlineOfItsRecordsInWhite)
{
    cSkinShape shape;
    shape.Build(); // fewer than three records: nothing
    EXPECT_EQ(shape.GetVertexCount(), 0);
    EXPECT_EQ(shape.GetIndexCount(0), 0);
    const float corners[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    for (const auto& c : corners)
        shape.AddVertex(c[0], c[1], 5);
    shape.Build();
    EXPECT_EQ(shape.GetVertexFormat(), 0);
    // The counts are asserted because the reads below reach into the third vertex.
    ASSERT_EQ(shape.GetVertexCount(), 4);
    ASSERT_EQ(shape.GetIndexCount(0), 6);
    float vertex[3];
    uint32_t colour;
    std::memcpy(vertex, shape.GetVertexData() + 16 * 2, 12);
    std::memcpy(&colour, shape.GetVertexData() + 16 * 2 + 12, 4);
    EXPECT_FLOAT_EQ(vertex[0], 2);
    EXPECT_FLOAT_EQ(vertex[2], 0); // flat
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    shape.Skin(); // the mesh pass leaves another format alone
    EXPECT_EQ(shape.GetVertexCount(), 4);
}

} // namespace
