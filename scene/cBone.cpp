/*
 * Poses a bone from its keyframe tracks and derives the matrices the skin needs. The playback
 * calls recurse through the child bones, then choose slots and start, stop or seek this bone's own
 * tracks. Update advances the chosen tracks, writes the resulting local matrix, then goes on to
 * the models and children. UpdateTransform afterwards chains local matrices down from the parent
 * bone, and its first run also fixes the bind pose, so whatever pose is set by then becomes the
 * reference.
 */
#include "scene/cBone.h"

#include "base/cMemoryPool.h"
#include "render/cModel.h"

cBone::cBone() : bindTaken(0), current(-1), next(-1), blendTime(0), blendElapsed(0)
{
    type = "BONE";
    LockProperty("Position");
    LockProperty("Direction");
    DisableSave();
    // the skeleton matrix follows the parent bone's, whatever the world matrices do
    SetTransformSkippable(false);
    SetUpdateSkippable(true); // until it has a track
}

cBone::~cBone()
{
    for (int i = 0; i < tracks.GetCount(); i++)
        delete tracks[i];
    tracks.Clear();
}

cBone* cBone::ChildBone(int i) const
{
    return Of(GetChild(i));
}

cBoneTrack* cBone::GetTrack(int index)
{
    if (index < 0) return nullptr;
    // Pads with nulls up to the slot: asking for index 3 of an empty array adds four entries, and
    // HasTrack stays false for 0 to 2.
    while (tracks.GetCount() < index + 1)
        tracks.Add(nullptr);
    if (!tracks[index])
    {
        tracks[index] = NEW cBoneTrack;
        // From now on Update has a track to advance, so this bone may no longer be skipped.
        SetUpdateSkippable(false);
    }
    return tracks[index];
}

float cBone::FindAnimationTime()
{
    // During a crossfade this is the incoming slot, so its time is reported rather than that of
    // the slot fading out.
    int active = GetAnimation();
    if (HasTrack(active)) return tracks[active]->GetTime();
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i))
        {
            float t = child->GetAnimationTime();
            if (t != -1.0f) return t;
        }
    return -1.0f;
}

void cBone::PlayAnimation(int index)
{
    StartAnimation(index, false);
}

void cBone::PlayAnimationReversed(int index)
{
    StartAnimation(index, true);
}

void cBone::StartAnimation(int index, bool reversed)
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->StartAnimation(index, reversed);
    // The slot is recorded even on a bone without that track, because FindAnimationTime starts
    // from this bone's slot when it searches the children.
    current = index;
    // Drops any crossfade. The blend timers may stay stale, since Update reads them only while
    // next has a track and BlendToAnimation resets them.
    next = -1;
    if (!HasTrack(index)) return;
    if (reversed)
        tracks[index]->PlayReversed(0); // from its last key
    else
        tracks[index]->Play(0);
}

void cBone::BlendToAnimation(int index, float time)
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->BlendToAnimation(index, time);
    // Repeating the request leaves the running fade alone instead of restarting it.
    if (next == index) return;
    // With current 0 fading to 1, a request for 2 makes it 1 fading to 2, and slot 0 stops
    // contributing at once.
    if (next != -1) current = next; // the running crossfade is cut short
    if (current == -1)
    {
        current = index;
        blendTime = 0;
        next = -1;
    }
    else
    {
        next = index;
        blendTime = time;
    }
    blendElapsed = 0;
    if (HasTrack(index)) tracks[index]->Play(0);
}

void cBone::SetCurrentAnimation(int index)
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->SetCurrentAnimation(index);
    // Only selects the slot: its track is neither started nor rewound.
    current = index;
    next = -1;
}

void cBone::SetAnimationTime(int index, float time)
{
    // Selects the slot over the whole subtree first; the second walk then only sets times.
    SetCurrentAnimation(index);
    SetTrackTimes(index, time);
}

void cBone::SetTrackTimes(int index, float time)
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->SetTrackTimes(index, time);
    if (HasTrack(index)) tracks[index]->SetTime(time);
}

void cBone::SetSubtreeSpeed(int index, float speed)
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->SetAnimationSpeed(index, speed);
    if (HasTrack(index)) tracks[index]->SetSpeed(speed);
}

void cBone::SetAnimationPingPong(int index, bool on)
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->SetAnimationPingPong(index, on);
    if (HasTrack(index)) tracks[index]->SetPingPong(on);
}

void cBone::StopAnimation()
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i)) child->StopAnimation();
    // Both slots are stopped because both advance during a crossfade. They stay selected, so the
    // pose holds.
    if (HasTrack(current)) tracks[current]->Stop();
    if (HasTrack(next)) tracks[next]->Stop();
}

bool cBone::IsAnimationPlaying()
{
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i))
            if (child->IsAnimationPlaying()) return true;
    return (HasTrack(next) && tracks[next]->IsPlaying()) ||
           (HasTrack(current) && tracks[current]->IsPlaying());
}

bool cBone::IsBlending()
{
    if (next != -1 && HasTrack(current)) return true;
    for (int i = 0; i < GetChildCount(); i++)
        if (cBone* child = ChildBone(i))
            if (child->IsBlending()) return true;
    return false;
}

void cBone::Update(float step, float dt)
{
    if (step == 0 && dt == 0) return;
    if (HasTrack(current))
    {
        cBoneTrack* from = tracks[current];
        from->Advance(dt);
        if (HasTrack(next))
        {
            cBoneTrack* to = tracks[next];
            to->Advance(dt);
            blendElapsed = blendElapsed + dt;
            // Keeps the weight at 1 or below: with blendTime 0.5 and elapsed 0.45, a dt of 0.1
            // gives 0.55, cut to 0.5.
            if (blendElapsed > blendTime) blendElapsed = blendTime;
            // a crossfade of no length is complete at once
            float w = blendTime > 0 ? blendElapsed / blendTime : 1.0f;
            cVector3 p0 = from->GetPosition(), p1 = to->GetPosition();
            cVector3 r0 = from->GetRotation(), r1 = to->GetRotation();
            float u = 1.0f - w;
            // Linear mix per component: at w 0.25, x values 4 and 8 give 3 + 2 = 5. The angles are
            // mixed likewise, and the matrix is rebuilt from them.
            cVector3 p(float(p0.x * u) + float(p1.x * w), float(p0.y * u) + float(p1.y * w),
                       float(p0.z * u) + float(p1.z * w));
            cVector3 r(float(r0.x * u) + float(r1.x * w), float(r0.y * u) + float(r1.y * w),
                       float(r0.z * u) + float(r1.z * w));
            cMatrix4 local;
            cMatrix4::SetRotationXYZ(local, r.x, r.y, r.z);
            local.m[12] = p.x;
            local.m[13] = p.y;
            local.m[14] = p.z;
            SetLocalMatrix(local);
            if (blendElapsed >= blendTime)
            {
                // The incoming track takes over at the time it has reached, without a restart; the
                // next Update uses its matrix directly.
                current = next;
                next = -1;
                blendTime = 0;
                blendElapsed = 0;
            }
        }
        else
            SetLocalMatrix(from->GetMatrix());
    }
    // Outside the track test, so a bone without a current track still passes time on to its models
    // and children.
    for (int i = 0; i < GetModelCount(); i++)
        GetModel(i)->Animate(dt);
    for (int i = 0; i < GetChildCount(); i++)
        if (cBody* child = cBody::Of(GetChild(i))) child->Update(step, dt);
}

void cBone::TakeBindFirst()
{
    // Needs skeletonMatrix to be computed already. The rigid inverse holds for rotation and
    // translation only, not for scale.
    inverseBindMatrix = cMatrix4::InverseRigid(skeletonMatrix);
    bindTaken = 1;
}

void cBone::UpdateTransform(const cMatrix4& parent, bool mark)
{
    cBone* parentBone = Of(GetParent());
    // Reads the parent's skeleton matrix, so the parent must be updated first. With unrotated
    // bones, a local x of 2 under a parent at 10 gives 12.
    skeletonMatrix = parentBone ? cMatrix4::MultiplyAffine(GetLocalMatrix(), parentBone->skeletonMatrix)
                                : GetLocalMatrix();
    cBody::UpdateTransform(parent, mark);
    TakeBind();
}

void cBone::UpdateTransformRoot(const cMatrix4& parent, bool mark)
{
    // Starts the chain: the parent matrix passed in affects only the base class call, never the
    // skeleton matrix.
    skeletonMatrix = GetLocalMatrix();
    cBody::UpdateTransform(parent, mark);
    TakeBind();
}
