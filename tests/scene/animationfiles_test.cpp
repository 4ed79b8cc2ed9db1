// Animation files: text animations in frames and degrees compiled once into binary ones, the binary
// reader's checks, the speed and scale applied after either, and the one call that loads model, animation
// and material.
#include "ModelFixture.h"

#include "platform/files.h"

#include <cmath>

namespace
{

// Each test writes a model and an animation under Data/Models, loads them through cAnimatedObject,
// and then reads the keys and flags back from the tracks of the named nodes. The log serves as a
// second result: Lines() hands over what was logged since its last call, so a load is checked by
// the lines it alone produced. The order of loads within a test matters, because a text animation
// becomes a binary file on its first successful load and later loads of that name take the other
// path.
const char* const twoBones = R"(*ROOT Root
*PARENT Scene_Root
*BONE Tip
*PARENT Root
*NEUTRALPOS 0 0 5
)";

class AnimationFiles : public ModelFiles
{
protected:
    // Gives a fresh object with Root and its child Tip. The scale goes to the model load and also
    // applies to the animations loaded afterwards.
    cAnimatedObject* LoadTwoBones(float scale = 1.0f)
    {
        // A second call within one test finds the compiled model and writes no text again.
        if (!Exists("Data/Models/pair.v3d")) WriteModelText("pair.v3dt", twoBones);
        cAnimatedObject* object = NewObject();
        object->LoadModel(scale, 0xFFFFFFFF, "pair");
        // Drains the model load's log lines, so the tests see only those of the animation.
        Lines();
        return object;
    }
};

TEST_F(AnimationFiles, FramesDegreesAndAxesOfTheText)
{
    // The first number of each line is a frame, at 15 frames per second. The Tip lines are out of
    // time order on purpose, and Nowhere names no node of the model: its lines are dropped without
    // a warning.
    WriteModelText("walk.vant", R"(*BONE Tip
*LOCALROT 30 0 90 0
*LOCALPOS 30 1 2 3
*LOCALROT 0 90 0 0
*LOCALPOS 0 4 5 6
*BONE Nowhere
*LOCALPOS 15 9 9 9
*ROOT Root
*LOCALROT 15 0 0 -45
)");
    cAnimatedObject* object = LoadTwoBones(0.7f);
    object->LoadAnimation(0, true, 2.0f, "walk");
    EXPECT_TRUE(Lines().empty());
    cBoneTrack* tip = object->FindNode("Tip")->GetTrack(0);
    ASSERT_EQ(tip->GetKeyCount(), 2); // keys sorted by time, each with both halves
    EXPECT_FLOAT_EQ(tip->GetKey(0).time, 0);
    EXPECT_FLOAT_EQ(tip->GetKey(1).time, 1.0f);                  // frame 30 is 2 s, at speed 2 one second
    EXPECT_FLOAT_EQ(tip->GetKey(0).rotation.x, 3.1415927f / 2);  // 90 0 0
    EXPECT_FLOAT_EQ(tip->GetKey(1).rotation.y, -3.1415927f / 2); // 0 90 0
    EXPECT_FLOAT_EQ(tip->GetKey(1).position.x, -0.7f);           // x negated, then scaled
    EXPECT_FLOAT_EQ(tip->GetKey(1).position.z, 2.1f);
    EXPECT_TRUE(tip->IsLooping());
    EXPECT_FALSE(tip->IsPlaying()); // nothing plays until the caller starts it
    cBoneTrack* root = object->FindNode("Root")->GetTrack(0);
    ASSERT_EQ(root->GetKeyCount(), 1);
    // The angles about y and z change sign and the one about x does not, so -45 degrees about z
    // becomes +45.
    EXPECT_FLOAT_EQ(root->GetKey(0).rotation.z, 3.1415927f / 4);
    EXPECT_FALSE(root->IsLooping()); // only position lines set the loop flag

    // compiled: the text is gone and the binary holds the keys before the speed and the scale
    EXPECT_FALSE(Exists("Data/Models/walk.vant"));
    // A new object at scale 1 and speed 1 shows what the binary holds: 2 s instead of 1 s and -1
    // instead of -0.7. The x axis is therefore already negated in the file.
    cAnimatedObject* again = LoadTwoBones();
    again->LoadAnimation(1, false, 1.0f, "walk");
    cBoneTrack* binary = again->FindNode("Tip")->GetTrack(1);
    ASSERT_EQ(binary->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(binary->GetKey(1).time, 2.0f);
    EXPECT_FLOAT_EQ(binary->GetKey(1).position.x, -1);
    EXPECT_FALSE(binary->IsLooping()); // the binary sets every track's loop flag
    EXPECT_FALSE(again->FindNode("Root")->GetTrack(1)->IsLooping());
}

TEST_F(AnimationFiles, ReloadingReplacesFromBinaryAndAddsFromText)
{
    cAnimatedObject* object = LoadTwoBones();
    WriteModelText("a.vant", "*BONE Tip\n*LOCALPOS 15 1 0 0\n*LOCALPOS 30 2 0 0\n");
    object->LoadAnimation(0, true, 1.0f, "a");
    object->LoadAnimation(0, true, 1.0f, "a"); // from the binary: replaced
    cBoneTrack* track = object->FindNode("Tip")->GetTrack(0);
    ASSERT_EQ(track->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(track->GetKey(0).time, 1.0f);

    // Frame 15 is 1 s, where the slot already has a key, so its position is overwritten and the
    // count stays 2. Dividing by speed 2 then moves the keys from 1 s and 2 s to 0.5 s and 1 s.
    WriteModelText("b.vant", "*BONE Tip\n*LOCALPOS 15 5 0 0\n");
    object->LoadAnimation(0, true, 2.0f, "b"); // from text: added, and every key of the slot divided again
    ASSERT_EQ(track->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(track->GetKey(0).time, 0.5f);
    EXPECT_FLOAT_EQ(track->GetKey(0).position.x, -5);
    EXPECT_FLOAT_EQ(track->GetKey(1).time, 1.0f);
}

TEST_F(AnimationFiles, BinaryRecordsForMoreOrFewerNodes)
{
    cAnimatedObject* object = LoadTwoBones();
    ByteWriter more;
    // The layout is a node count, then for each node a key count and seven floats per key. Root
    // takes the first record and Tip the second, which is empty. The third claims far more keys
    // than the file has bytes for, so the empty log below shows that reading ends with the
    // object's nodes.
    more.Int(3).Int(1).Floats({0, 0, 0, 0, 1, 1, 1}).Int(0).Int(1000000); // the third record is never read
    WriteFile("Data/Models/more.van", more.bytes);
    object->LoadAnimation(0, false, 1.0f, "more");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(object->FindNode("Root")->GetTrack(0)->GetKeyCount(), 1);
    EXPECT_EQ(object->FindNode("Tip")->GetTrack(0)->GetKeyCount(), 0);

    // Tip has no record in the next file, so this key must survive, and the requested loop flag
    // must not reach Tip either.
    object->FindNode("Tip")->GetTrack(0)->SetPositionKey(3, cVector3(1, 0, 0));
    ByteWriter fewer;
    fewer.Int(1).Int(2).Floats({0, 0, 0, 0, 0, 0, 0}).Floats({1, 0, 0, 0, 0, 0, 0});
    WriteFile("Data/Models/fewer.van", fewer.bytes);
    object->LoadAnimation(0, true, 1.0f, "fewer");
    EXPECT_EQ(object->FindNode("Root")->GetTrack(0)->GetKeyCount(), 2);
    EXPECT_EQ(object->FindNode("Tip")->GetTrack(0)->GetKeyCount(), 1); // kept
    EXPECT_FALSE(object->FindNode("Tip")->GetTrack(0)->IsLooping());
}

TEST_F(AnimationFiles, DamagedOrMissingFilesChangeNoKeys)
{
    cAnimatedObject* object = LoadTwoBones();
    // The third case has 0x10000000 keys of 28 bytes, about 7.5 billion bytes; in a signed 32-bit
    // product that turns negative and would pass as small enough. In the fourth, Root's record is
    // complete and only Tip's is cut off.
    struct
    {
        const char* name;
        ByteWriter file;
    } cases[] = {
        {"a negative node count", ByteWriter().Int(-1)},
        {"a negative key count", ByteWriter().Int(2).Int(-3)},
        {"a key count past the size", ByteWriter().Int(2).Int(0).Int(0x10000000)},
        {"a later record past the size", ByteWriter().Int(2).Int(1).Floats({0, 0, 0, 0, 0, 0, 0}).Int(2)},
    };
    for (auto& c : cases)
    {
        WriteFile("Data/Models/bad.van", c.file.bytes);
        object->LoadAnimation(0, true, 1.0f, "bad");
        EXPECT_EQ(Lines(),
                  std::vector<std::string>{"pair[ANIMATEDOBJECT]: Warning: Cannot load animation 'bad'. "
                                           "The file 'Data/Models/bad.van' is damaged."})
            << c.name;
        // Holds for the last case too, so the whole file is checked before the first track
        // changes.
        EXPECT_EQ(object->FindNode("Root")->GetTrack(0)->GetKeyCount(), 0) << c.name;
        EXPECT_FALSE(object->FindNode("Root")->GetTrack(0)->IsLooping()) << c.name;
    }

    object->LoadAnimation(3, true, 1.0f, "none");
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"pair[ANIMATEDOBJECT]: Warning: Cannot find animation 'none'."});
    // Asked with HasTrack because GetTrack creates a missing track and would prove nothing.
    EXPECT_TRUE(object->FindNode("Tip")->HasTrack(3)); // every node still gets the slot's track
}

TEST_F(AnimationFiles, SpeedZeroLeavesTheTimesAndAFailedWriteKeepsTheText)
{
    cAnimatedObject* object = LoadTwoBones();
    WriteModelText("still.vant", "*BONE Tip\n*LOCALPOS 30 1 0 0\n");
    // Set only after the model and the text are written, so that the write that fails is the
    // compiled animation's.
    platform::FailNextWriteFile();
    object->LoadAnimation(0, false, 0.0f, "still");
    EXPECT_EQ(
        Matching(Lines(), "pair[ANIMATEDOBJECT]"),
        std::vector<std::string>{"pair[ANIMATEDOBJECT]: Warning: Cannot write animation 'still'. The text "
                                 "animation is kept."});
    EXPECT_TRUE(Exists("Data/Models/still.vant"));
    cBoneTrack* track = object->FindNode("Tip")->GetTrack(0);
    ASSERT_EQ(track->GetKeyCount(), 1);
    // Frame 30 stays at 2 s, since speed 0 skips the division. The keys arrive although the binary
    // could not be written.
    EXPECT_FLOAT_EQ(track->GetKey(0).time, 2.0f);
}

TEST_F(AnimationFiles, LoadPutsModelAnimationAndMaterialOnTheObject)
{
    WriteModelText("bugs/bee.v3dt", twoBoneQuad);
    WriteModelText("bugs/bee_fly.vant", "*BONE Tip\n*LOCALPOS 0 0 0 0\n*LOCALPOS 15 1 0 0\n");
    cAnimatedObject* object = NewObject();
    object->Load("bugs/bee", "bugs/bee_fly", "SYSTEM/zblended", 2.0f, true, true, 1.0f);
    EXPECT_TRUE(Lines().empty());
    // The slash of the model path becomes a dot in the object's name.
    EXPECT_EQ(std::string(object->GetName().CStr()), "bugs.bee");
    EXPECT_FLOAT_EQ(object->GetModelScale(), 2.0f);
    // Ping-pong reaches every node, including those the animation has no lines for, while looping
    // is checked on Tip, which has position lines.
    for (int i = 0; i < object->GetNodeCount(); i++)
    {
        cBone* node = object->GetNode(i);
        ASSERT_TRUE(node->HasTrack(0)) << i;
        EXPECT_TRUE(node->GetTrack(0)->IsPingPong()) << i;
        EXPECT_FALSE(node->GetTrack(0)->IsPlaying()) << i;
    }
    EXPECT_TRUE(object->FindNode("Tip")->GetTrack(0)->IsLooping());
    EXPECT_FLOAT_EQ(object->FindNode("Tip")->GetTrack(0)->GetKey(1).position.x, -2);
    cSkin* quad = SkinOf(object->FindNode("Quad"));
    EXPECT_EQ(std::string(quad->GetSlotMaterialName(0).CStr()), "SYSTEM/zblended");
    EXPECT_EQ(std::string(quad->GetSlotMaterialName(1).CStr()), "SYSTEM/zblended");

    object->Load("bugs/bee", "bugs/bee_fly", "SYSTEM/lighted", 1.0f, false, false,
                 1.0f); // again, from binary
    EXPECT_TRUE(Lines().empty());
    // Loading again replaces the nodes; adding to them would give six.
    EXPECT_EQ(object->GetNodeCount(), 3);
    EXPECT_FALSE(object->FindNode("Tip")->GetTrack(0)->IsPingPong());
    object->PlayAnimation(0);
    // Halfway between the keys at 0 s and 1 s, x lies midway between 0 and -1, now at scale 1.
    object->Update(0.01f, 0.5f);
    object->UpdateTransform(cMatrix4(), true);
    EXPECT_FLOAT_EQ(object->FindNode("Tip")->GetPosition().x, -0.5f);
}

} // namespace
