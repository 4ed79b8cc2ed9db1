// Bone tracks: key insertion, evaluation between and outside the keys, the incremental key search, and the
// end rules of playback in both directions.
#include "scene/cBoneTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// keys at 0, 1 and 2 s whose position x equals ten times the time
void ThreeKeys(cBoneTrack& track)
{
    for (float t : {0.0f, 1.0f, 2.0f})
    {
        track.SetPositionKey(t, cVector3(10 * t, 0, 0));
        track.SetRotationKey(t, cVector3(t, -t, 0.5f * t));
    }
}

TEST(BoneTrack, KeysStaySortedAndKeepTheirOtherHalf)
{
    cBoneTrack track;
    track.SetPositionKey(2.0f, cVector3(2, 0, 0));
    track.SetPositionKey(1.0f, cVector3(1, 0, 0));
    track.SetRotationKey(0.5f, cVector3(0.5f, 0, 0)); // a key of its own, between none and the first
    track.SetRotationKey(1.0f, cVector3(0, 1, 0));    // the second half of the key at 1 s
    track.SetPositionKey(1.0f, cVector3(7, 0, 0));    // overwrites the position only
    ASSERT_EQ(track.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(track.GetKey(0).time, 0.5f);
    EXPECT_FLOAT_EQ(track.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(track.GetKey(2).time, 2.0f);
    EXPECT_FLOAT_EQ(track.GetKey(1).position.x, 7);
    EXPECT_FLOAT_EQ(track.GetKey(1).rotation.y, 1);
    EXPECT_FLOAT_EQ(track.GetKey(0).position.x, 0); // the half no line gave stays zero
}

TEST(BoneTrack, EvaluatesBetweenAndOutsideTheKeys)
{
    cBoneTrack single;
    single.SetPositionKey(1.0f, cVector3(4, 5, 6));
    for (float t : {-3.0f, 0.0f, 1.0f, 9.0f})
    {
        single.SetTime(t);
        EXPECT_FLOAT_EQ(single.GetPosition().y, 5) << t;
    }

    cBoneTrack track;
    track.SetPositionKey(1.0f, cVector3(10, 0, 0));
    track.SetPositionKey(3.0f, cVector3(30, 0, -2));
    track.SetTime(0.25f); // before the first key
    EXPECT_FLOAT_EQ(track.GetPosition().x, 10);
    track.SetTime(2.5f);
    EXPECT_FLOAT_EQ(track.GetPosition().x, 25);
    EXPECT_FLOAT_EQ(track.GetPosition().z, -1.5f);
    track.SetTime(7.0f);
    EXPECT_FLOAT_EQ(track.GetPosition().x, 30);

    cBoneTrack empty; // no keys: the cached values, which start at zero
    empty.SetTime(1.0f);
    EXPECT_TRUE(empty.GetPosition().IsZero());
}

TEST(BoneTrack, KeySearchMovesIncrementallyFromTheLastIndex)
{
    cBoneTrack track;
    ThreeKeys(track);
    track.SetPositionKey(3.0f, cVector3(30, 0, 0));
    // reached from below, a key's own time stays in the segment that ends at it; from above, in the one it
    // starts
    struct
    {
        float time;
        int index;
    } seeks[] = {{2.5f, 2}, {1.0f, 1}, {0.5f, 0}, {1.0f, 0},  {1.0001f, 1},
                 {3.0f, 2}, {9.0f, 3}, {0.0f, 0}, {-1.0f, 0}, {2.0f, 1}};
    for (const auto& seek : seeks)
    {
        track.SetTime(seek.time);
        EXPECT_EQ(track.GetKeyIndex(), seek.index) << seek.time;
    }
}

TEST(BoneTrack, MatrixIsRotationXYZWithThePositionAsTranslation)
{
    cBoneTrack track;
    track.SetRotationKey(0, cVector3(0.3f, -0.7f, 1.1f));
    track.SetPositionKey(0, cVector3(1, 2, 3));
    cMatrix4 expected;
    cMatrix4::SetRotationXYZ(expected, 0.3f, -0.7f, 1.1f);
    expected.m[12] = 1;
    expected.m[13] = 2;
    expected.m[14] = 3;
    const cMatrix4& m = track.GetMatrix();
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(m.m[i], expected.m[i]) << i;
}

// one Advance from a running track with keys at 0, 1 and 2 s
struct EndCase
{
    const char* name;
    bool loop, pingPong, reversed;
    float start, dt;
    float time;     // afterwards
    bool playing;   // afterwards
    bool reverse;   // afterwards
    float position; // evaluated afterwards
};

TEST(BoneTrack, EndRulesOfOneAdvance)
{
    const EndCase cases[] = {
        {"loop wraps", true, false, false, 1.5f, 0.8f, 0.3f, true, false, 3},
        {"ping-pong loop reflects", true, true, false, 1.5f, 0.8f, 1.7f, true, true, 17},
        {"ping-pong alone reflects and plays on", false, true, false, 1.5f, 0.8f, 1.7f, true, true, 17},
        {"plain stops past the end", false, false, false, 1.5f, 0.8f, 2.3f, false, false, 20},
        {"the last key's time is no end", false, false, false, 1.5f, 0.5f, 2.0f, true, false, 20},
        {"a long step wraps once", true, false, false, 0.0f, 4.5f, 2.5f, true, false, 20},
        {"backwards plain stops at the start", false, false, true, 0.5f, 0.8f, -0.3f, false, true, 0},
        {"backwards ping-pong alone stops forwards", false, true, true, 0.5f, 0.8f, -0.3f, false, false, 0},
        {"backwards ping-pong loop reflects", true, true, true, 0.5f, 0.8f, 0.3f, true, false, 3},
        {"backwards loop wraps from the end", true, false, true, 0.5f, 0.8f, 1.7f, true, true, 17},
    };
    for (const EndCase& c : cases)
    {
        cBoneTrack track;
        ThreeKeys(track);
        track.SetLoop(c.loop);
        track.SetPingPong(c.pingPong);
        if (c.reversed)
            track.PlayReversed(2.0f - c.start);
        else
            track.Play(c.start);
        track.Advance(c.dt);
        EXPECT_NEAR(track.GetTime(), c.time, 1e-5f) << c.name;
        EXPECT_EQ(track.IsPlaying(), c.playing) << c.name;
        EXPECT_EQ(track.IsReversed(), c.reverse) << c.name;
        EXPECT_NEAR(track.GetPosition().x, c.position, 1e-4f) << c.name;
    }
}

TEST(BoneTrack, PingPongWithoutLoopPlaysThereAndBackThenStops)
{
    cBoneTrack track;
    ThreeKeys(track);
    track.SetPingPong(true);
    track.Play(0);
    track.Advance(2.5f); // reflected at the end
    EXPECT_TRUE(track.IsReversed());
    EXPECT_FLOAT_EQ(track.GetTime(), 1.5f);
    track.Advance(1.0f);
    EXPECT_TRUE(track.IsPlaying());
    track.Advance(1.0f); // past the start
    EXPECT_FALSE(track.IsPlaying());
    EXPECT_FALSE(track.IsReversed());
    EXPECT_FLOAT_EQ(track.GetPosition().x, 0);
}

TEST(BoneTrack, AWrapCanLeaveTheTimePastTheEndForTheNextAdvance)
{
    cBoneTrack track;
    ThreeKeys(track);
    track.SetLoop(true);
    track.Play(0);
    track.Advance(4.5f);
    EXPECT_FLOAT_EQ(track.GetTime(), 2.5f);
    track.Advance(0);
    EXPECT_FLOAT_EQ(track.GetTime(), 0.5f);
}

TEST(BoneTrack, StoppedZeroAndNegativeSpeedsMoveNoEnd)
{
    cBoneTrack track;
    ThreeKeys(track);
    track.SetLoop(true);
    track.SetTime(1.5f);
    track.Advance(1.0f); // stopped after construction
    EXPECT_FLOAT_EQ(track.GetTime(), 1.5f);

    track.Play(1.5f);
    track.SetSpeed(0);
    track.Advance(1.0f);
    EXPECT_FLOAT_EQ(track.GetTime(), 1.5f);

    track.SetSpeed(-1);
    track.Advance(2.0f); // runs back past the start without any end handling
    EXPECT_FLOAT_EQ(track.GetTime(), -0.5f);
    EXPECT_TRUE(track.IsPlaying());
    EXPECT_FALSE(track.IsReversed());

    track.SetSpeed(2);
    track.Stop();
    track.Play(0); // settings survive Stop and Play
    EXPECT_TRUE(track.IsLooping());
    EXPECT_FLOAT_EQ(track.GetSpeed(), 2);
}

TEST(BoneTrack, ATrackWithoutKeysOnlyMovesItsTime)
{
    cBoneTrack track;
    track.Play(0);
    track.Advance(5.0f);
    EXPECT_FLOAT_EQ(track.GetTime(), 5.0f);
    EXPECT_TRUE(track.IsPlaying());
    const cMatrix4& m = track.GetMatrix(); // built from the cached zeros
    EXPECT_FLOAT_EQ(m.m[0], 1);
    EXPECT_FLOAT_EQ(m.m[12], 0);
}

} // namespace
