// One node of a skeletal model: a scene node whose local matrix is driven by one keyframe track per
// animation slot, with a current slot and, during a crossfade, a queued one. Besides the world matrix it
// keeps its skeleton matrix (relative to its animated object) and the inverse of the first one, which the
// skin deforms with. The playback controls act on the whole subtree; every child of a bone is a bone.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix4.h"
#include "render/cBody.h"
#include "scene/cBoneTrack.h"

#include <cstdint>

class cBone : public cBody
{
public:
    cBone();
    ~cBone() override; // deletes the tracks

    cBoneTrack* GetTrack(int index); // created on first use
    bool HasTrack(int index) const { return index >= 0 && index < tracks.GetCount() && tracks[index]; }
    int GetAnimation() const { return next != -1 ? next : current; }
    int GetCurrentAnimation() const { return current; }
    int GetNextAnimation() const { return next; }
    float GetAnimationTime() // -1 when no track in the subtree has the active slot
    {
        // a bone alone without that track (an empty model holder) answers at once
        if (GetChildCount() == 0 && !HasTrack(GetAnimation())) return -1.0f;
        return FindAnimationTime();
    }

    // over the subtree, children first
    void PlayAnimation(int index);
    void PlayAnimationReversed(int index);
    void BlendToAnimation(int index, float blendTime);
    void SetCurrentAnimation(int index);
    void SetAnimationTime(int index, float time);
    void SetAnimationSpeed(int index, float speed)
    {
        if (GetChildCount() == 0 && !HasTrack(index)) return; // nothing below it to set
        SetSubtreeSpeed(index, speed);
    }
    void SetAnimationPingPong(int index, bool on);
    void StopAnimation();
    bool IsAnimationPlaying();
    bool IsBlending();

    void Update(float step, float dt) override;
    void UpdateTransform(const cMatrix4& parent, bool mark) override;
    void UpdateTransformRoot(const cMatrix4& parent, bool mark); // for a bone directly under its object
    cBone* AsBone() override { return this; }
    static cBone* Of(cModule* module) // a cast to cBone
    {
        cBody* body = cBody::Of(module);
        return body ? body->AsBone() : nullptr;
    }

    const cMatrix4& GetSkeletonMatrix() const { return skeletonMatrix; }
    const cMatrix4& GetInverseBindMatrix() const { return inverseBindMatrix; }
    bool IsBindTaken() const { return bindTaken != 0; }
    float GetBlendTime() const { return blendTime; }
    float GetBlendElapsed() const { return blendElapsed; }

protected:
    void TakeBind() // once in the bone's life
    {
        if (!bindTaken) TakeBindFirst();
    }

    cMatrix4 inverseBindMatrix;
    cMatrix4 skeletonMatrix;
    uint8_t bindTaken;

private:
    void TakeBindFirst();
    cBone* ChildBone(int i) const; // null for a child that is no bone
    void StartAnimation(int index, bool reversed);
    void SetTrackTimes(int index, float time);
    float FindAnimationTime();
    void SetSubtreeSpeed(int index, float speed);

    cArray<cBoneTrack*> tracks; // owned; null where a slot has no track
    int32_t current;
    int32_t next;
    float blendTime;
    float blendElapsed;
};
