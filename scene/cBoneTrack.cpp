/*
 * Plays back a list of keyframes and blends between them. Play, PlayReversed and Advance move the
 * time, and UpdateKeyIndex then brings keyIndex to the segment holding it, which Evaluate reads to
 * mix the same half of two neighbouring keys. The getters return references to members that a
 * later call may overwrite.
 */
#include "scene/cBoneTrack.h"

cBoneTrack::cBoneTrack()
    : time(0), speed(1), loop(0), pingPong(0), reverse(0), playing(0), rotation(0, 0, 0), position(0, 0, 0),
      keyIndex(0)
{
}

cBoneTrack::~cBoneTrack()
{
    keys.Clear();
}

void cBoneTrack::Play(float t)
{
    reverse = 0;
    playing = 1;
    SetTime(t);
}

void cBoneTrack::PlayReversed(float offset)
{
    reverse = 1;
    playing = 1;
    // without keys the track's end is taken to be at 0
    float last = keys.GetCount() > 0 ? keys[keys.GetCount() - 1].time : 0.0f;
    SetTime(last - offset);
}

void cBoneTrack::SetTime(float t)
{
    if (t == time) return;
    time = t;
    UpdateKeyIndex();
}

// Walks on from the present index, so small time steps cost little. On a key's exact time the
// index depends on the side it came from: with keys at 0, 1 and 2, time 1 gives 0 going up and 1
// coming down, and both evaluate to the middle key.
void cBoneTrack::UpdateKeyIndex()
{
    int n = keys.GetCount();
    // the keys may have been replaced by fewer since the index was last moved
    if (keyIndex > n - 1) keyIndex = n > 0 ? n - 1 : 0;
    if (keyIndex < 0) keyIndex = 0;
    for (;;)
    {
        while (keyIndex + 1 < n && time > keys[keyIndex + 1].time)
            keyIndex++;
        if (keyIndex >= 1 && time < keys[keyIndex].time)
        {
            keyIndex--;
            continue;
        }
        break;
    }
}

void cBoneTrack::Advance(float dt)
{
    if (!playing) return;
    int n = keys.GetCount();
    float first = n > 0 ? keys[0].time : 0.0f;
    float last = n > 0 ? keys[n - 1].time : 0.0f;
    if (!reverse)
    {
        time = time + speed * dt;
        UpdateKeyIndex();
        // the end is only looked for in the playing direction; a speed of 0 or below never reaches one
        if (n == 0 || !(speed > 0) || keyIndex != n - 1 || !(time > last)) return;
        // The overshoot is mirrored: with the last key at 2, time 2.3 becomes 1.7. A plain loop
        // turns it into 0.3.
        if (pingPong)
        {
            reverse = 1;
            SetTime(last - (time - last));
        }
        else if (loop)
            SetTime(time - last);
        else
            playing = 0;
    }
    else
    {
        time = time - speed * dt;
        UpdateKeyIndex();
        if (n == 0 || !(speed > 0) || keyIndex != 0 || !(time < first)) return;
        // Ping-pong without loop is one trip out and back, so it stops here, facing forwards
        // again.
        if (loop && pingPong)
        {
            reverse = 0;
            SetTime(first - time);
        }
        else if (loop)
            SetTime(last - (first - time));
        else
        {
            reverse = pingPong ? 0 : reverse;
            playing = 0;
        }
    }
}

const cVector3& cBoneTrack::Evaluate(cVector3 cBoneKey::*half, cVector3& cache)
{
    // The index is clamped again because GetKeys lets the keys shrink without moving it. With no
    // keys the cache keeps its earlier value, zero at first.
    int n = keys.GetCount();
    if (n == 0) return cache;
    int i = keyIndex < 0 ? 0 : (keyIndex > n - 1 ? n - 1 : keyIndex);
    if (i == n - 1)
        cache = keys[n - 1].*half;
    else if (i == 0 && time < keys[0].time)
        cache = keys[0].*half;
    else
    {
        const cBoneKey& a = keys[i];
        const cBoneKey& b = keys[i + 1];
        // Strictly increasing key times keep the divisor above zero. Keys at 1 and 3 with time 1.5
        // give 0.25, so a weighs 0.75.
        float t = float((time - a.time) / (b.time - a.time));
        const cVector3& va = a.*half;
        const cVector3& vb = b.*half;
        cache = cVector3(va.x * (1 - t) + vb.x * t, va.y * (1 - t) + vb.y * t, va.z * (1 - t) + vb.z * t);
    }
    return cache;
}

const cVector3& cBoneTrack::GetPosition()
{
    return Evaluate(&cBoneKey::position, position);
}

const cVector3& cBoneTrack::GetRotation()
{
    return Evaluate(&cBoneKey::rotation, rotation);
}

const cMatrix4& cBoneTrack::GetMatrix()
{
    const cVector3& r = GetRotation();
    const cVector3& p = GetPosition();
    matrix.SetIdentity();
    cMatrix4::SetRotationXYZ(matrix, r.x, r.y, r.z);
    matrix.m[12] = p.x;
    matrix.m[13] = p.y;
    matrix.m[14] = p.z;
    return matrix;
}

cBoneKey& cBoneTrack::KeyAt(float t)
{
    // The scan stops at the first key not earlier than t, where an insertion keeps the order; only
    // an exactly equal time reuses a key.
    int n = keys.GetCount();
    int i = 0;
    while (i < n && keys[i].time < t)
        i++;
    if (!(i < n && keys[i].time == t))
    {
        // the half no line gives stays zero
        cBoneKey key;
        key.time = t;
        key.rotation = cVector3(0, 0, 0);
        key.position = cVector3(0, 0, 0);
        keys.InsertAt(i, key);
    }
    return keys[i];
}

void cBoneTrack::SetPositionKey(float t, const cVector3& p)
{
    KeyAt(t).position = p;
}

void cBoneTrack::SetRotationKey(float t, const cVector3& r)
{
    KeyAt(t).rotation = r;
}
