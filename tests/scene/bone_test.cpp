// Bones: playback over whole subtrees, the crossfade between two slots, the update's rules for (step, dt),
// and the skeleton and inverse bind matrices of the transform pass.
#include "scene/cBone.h"

#include "tests/render/BodyTree.h"

namespace
{

class Bones : public BodyTree
{
protected:
    // a bone under the given parent; with a track in slot 0 holding the positions (x, 0, 0) at 0 s and
    // (x + 10, 0, 0) at 1 s, and a still one in slot 1 at (100, 0, 0)
    cBone* Bone(const char* name, cModule* parent, float x = 0)
    {
        cBone* bone = new cBone;
        bone->SetName(name);
        bone->Attach(parent);
        if (x >= 0)
        {
            bone->GetTrack(0)->SetPositionKey(0, cVector3(x, 0, 0));
            bone->GetTrack(0)->SetPositionKey(1, cVector3(x + 10, 0, 0));
            bone->GetTrack(1)->SetPositionKey(0, cVector3(100, 0, 0));
        }
        return bone;
    }
};

TEST_F(Bones, ConstructedAsALockedUnsavedBone)
{
    cBone* bone = Bone("Hip", world, -1);
    EXPECT_EQ(std::string(bone->GetType().CStr()), "BONE");
    EXPECT_FALSE(bone->IsSaveEnabled());
    bone->SetPositionXYZ(1, 2, 3);
    bone->SetProperty("Position", 9, 0); // locked: no commit
    EXPECT_FLOAT_EQ(bone->GetPosition().x, 1);
    EXPECT_FALSE(bone->HasTrack(0));
    EXPECT_EQ(bone->GetTrack(2), bone->GetTrack(2)); // made once
    EXPECT_TRUE(bone->HasTrack(2));
    EXPECT_FALSE(bone->HasTrack(1)); // the slots before it are empty entries
    EXPECT_FALSE(bone->HasTrack(-1));
}

TEST_F(Bones, PlaybackControlsReachTheWholeSubtree)
{
    cBone* root = Bone("Root", world, -1); // no tracks of its own
    cBone* arm = Bone("Arm", root);
    cBone* hand = Bone("Hand", arm);
    EXPECT_FLOAT_EQ(root->GetAnimationTime(), -1.0f);

    root->SetAnimationTime(0, 0.25f); // not started by a seek
    EXPECT_FALSE(root->IsAnimationPlaying());
    EXPECT_EQ(hand->GetCurrentAnimation(), 0);
    EXPECT_FLOAT_EQ(root->GetAnimationTime(), 0.25f); // the first child's answer

    root->PlayAnimation(0);
    EXPECT_TRUE(root->IsAnimationPlaying());
    root->SetAnimationSpeed(0, 2);
    root->Update(0.01f, 0.25f);
    EXPECT_FLOAT_EQ(hand->GetTrack(0)->GetTime(), 0.5f);
    EXPECT_FLOAT_EQ(hand->GetPosition().x, 5);

    root->SetAnimationPingPong(0, true);
    EXPECT_TRUE(arm->GetTrack(0)->IsPingPong());
    root->StopAnimation(); // the pose holds
    EXPECT_FALSE(root->IsAnimationPlaying());
    EXPECT_EQ(arm->GetCurrentAnimation(), 0);

    root->PlayAnimation(0);
    root->SetAnimationPingPong(0, false);
    root->Update(0.01f, 0.6f); // 1.2 s at double speed: past the end of a plain track
    EXPECT_FALSE(root->IsAnimationPlaying());
    EXPECT_FLOAT_EQ(hand->GetPosition().x, 10);

    root->PlayAnimationReversed(0);
    EXPECT_TRUE(hand->GetTrack(0)->IsReversed());
    EXPECT_FLOAT_EQ(hand->GetTrack(0)->GetTime(), 1.0f);
}

TEST_F(Bones, CrossfadeWeightsRiseOverTheBlendTime)
{
    cBone* bone = Bone("Bone", world);
    bone->GetTrack(0)->SetLoop(true);
    bone->PlayAnimation(0);
    bone->BlendToAnimation(1, 0.5f);
    EXPECT_TRUE(bone->IsBlending());
    EXPECT_EQ(bone->GetAnimation(), 1);
    const float weights[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (int i = 0; i < 5; i++)
    {
        bone->Update(0.01f, 0.1f);
        float from = 0.1f * (i + 1) * 10; // slot 0's position at its own time
        float expected = from * (1 - weights[i]) + 100 * weights[i];
        EXPECT_NEAR(bone->GetPosition().x, expected, 1e-3f) << i;
        EXPECT_EQ(bone->GetCurrentAnimation(), i < 4 ? 0 : 1) << i;
    }
    EXPECT_FALSE(bone->IsBlending());
    EXPECT_EQ(bone->GetNextAnimation(), -1);
    EXPECT_FLOAT_EQ(bone->GetBlendTime(), 0);
}

TEST_F(Bones, CrossfadeStartsCutsShortAndRestarts)
{
    cBone* bone = Bone("Bone", world);
    bone->BlendToAnimation(0, 0.5f); // nothing current: at once
    EXPECT_EQ(bone->GetCurrentAnimation(), 0);
    EXPECT_EQ(bone->GetNextAnimation(), -1);
    EXPECT_FALSE(bone->IsBlending());
    EXPECT_TRUE(bone->GetTrack(0)->IsPlaying());

    bone->BlendToAnimation(1, 0.5f);
    bone->Update(0.01f, 0.1f);
    bone->BlendToAnimation(1, 0.5f); // already queued: not restarted
    EXPECT_FLOAT_EQ(bone->GetBlendElapsed(), 0.1f);
    bone->GetTrack(2)->SetPositionKey(0, cVector3(7, 0, 0));
    bone->BlendToAnimation(2, 0.5f); // the running target becomes current at once
    EXPECT_EQ(bone->GetCurrentAnimation(), 1);
    EXPECT_EQ(bone->GetNextAnimation(), 2);
    EXPECT_FLOAT_EQ(bone->GetBlendElapsed(), 0);

    bone->PlayAnimation(0); // ends the crossfade without blending
    EXPECT_FALSE(bone->IsBlending());
    bone->Update(0.01f, 0.1f);
    bone->BlendToAnimation(0, 1.0f); // the current one again: restarted, then advanced twice per update
    bone->Update(0.01f, 0.1f);
    EXPECT_FLOAT_EQ(bone->GetTrack(0)->GetTime(), 0.2f);
}

TEST_F(Bones, CrossfadeOfNoLengthCompletesAtTheFirstUpdate)
{
    cBone* bone = Bone("Bone", world);
    bone->PlayAnimation(0);
    bone->BlendToAnimation(1, 0);
    bone->Update(0.01f, 0.1f);
    EXPECT_EQ(bone->GetCurrentAnimation(), 1);
    EXPECT_FLOAT_EQ(bone->GetPosition().x, 100);
}

TEST_F(Bones, AQueuedSlotWithoutTrackIsNeverBlended)
{
    cBone* bone = Bone("Bone", world);
    bone->PlayAnimation(0);
    bone->BlendToAnimation(5, 0.2f);
    bone->Update(0.01f, 0.5f);
    EXPECT_EQ(bone->GetNextAnimation(), 5);
    EXPECT_FLOAT_EQ(bone->GetPosition().x, 5); // slot 0 alone
}

TEST_F(Bones, UpdateWithoutStepOrTimeDoesNothingAndWithoutTimeStillVisits)
{
    cBone* bone = Bone("Bone", world);
    cBone* child = Bone("Child", bone);
    CountingModel* model = new CountingModel;
    child->AddModel(model);
    bone->PlayAnimation(0);
    bone->SetPositionXYZ(-5, 0, 0);

    bone->Update(0, 0);
    EXPECT_EQ(model->animations, 0);
    EXPECT_FLOAT_EQ(bone->GetPosition().x, -5); // not even the track's pose

    bone->Update(0.01f, 0);
    EXPECT_EQ(model->animations, 1); // animated with dt 0, which the body pass would skip
    EXPECT_FLOAT_EQ(bone->GetTrack(0)->GetTime(), 0);
    EXPECT_FLOAT_EQ(bone->GetPosition().x, 0);

    model->SetVisible(false);
    bone->Update(0.01f, 0.1f);
    EXPECT_EQ(model->animations, 2); // whatever its visibility
}

TEST_F(Bones, ABoneWithNothingToAnimateIsUpdatedOnceItHasATrackOrAModel)
{
    // updated through its parent's pass, which may leave out a bone with nothing to animate
    cBone* bone = Bone("Bone", world, -1);
    bone->SetPositionXYZ(-5, 0, 0);
    world->Update(0.01f, 0.1f);
    EXPECT_FLOAT_EQ(bone->GetPosition().x, -5);

    CountingModel* model = new CountingModel;
    bone->AddModel(model);
    world->Update(0.01f, 0.1f);
    EXPECT_EQ(model->animations, 1);

    cBone* other = Bone("Other", world, -1);
    world->Update(0.01f, 0.1f);
    other->GetTrack(0)->SetPositionKey(0, cVector3(3, 0, 0));
    other->PlayAnimation(0);
    world->Update(0.01f, 0.1f);
    EXPECT_FLOAT_EQ(other->GetPosition().x, 3);
}

TEST_F(Bones, TheBindPoseIsTheFirstPassAndPlaybackLeavesIt)
{
    cBone* upper = Bone("Upper", world);
    cBone* lower = Bone("Lower", upper);
    upper->SetPositionXYZ(1, 2, 3);
    lower->SetPositionXYZ(0, 4, 0);
    world->UpdateTransform(cMatrix4(), false);
    cMatrix4 bind = lower->GetInverseBindMatrix();
    EXPECT_FLOAT_EQ(bind.m[12], -1);
    EXPECT_FLOAT_EQ(bind.m[13], -6);
    EXPECT_FLOAT_EQ(lower->GetSkeletonMatrix().m[13], 6);

    upper->PlayAnimation(0);
    upper->Update(0.01f, 0.5f);
    world->UpdateTransform(cMatrix4(), false);
    EXPECT_FLOAT_EQ(lower->GetSkeletonMatrix().m[12], 5 + 5); // its own track's pose, then its parent's
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(lower->GetInverseBindMatrix().m[i], bind.m[i]) << i;
}

} // namespace
