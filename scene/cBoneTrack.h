// The keyframes of one bone for one animation slot and their playback: a current time moved by speed × step,
// forwards or backwards, with loop and ping-pong handling at the ends, and the bone's rotation angles,
// position and local matrix evaluated by linear interpolation at that time. It knows nothing of bones.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix4.h"
#include "base/cVector3.h"

#include <cstdint>

// one key; the binary animation file stores exactly these 28 bytes
struct cBoneKey
{
    float time;        // seconds
    cVector3 rotation; // angles about x, y and z, radians
    cVector3 position;
};
static_assert(sizeof(cBoneKey) == 28, "the key record of the animation file is 28 bytes");

class cBoneTrack
{
public:
    cBoneTrack();
    ~cBoneTrack();
    cBoneTrack(const cBoneTrack&) = delete;
    cBoneTrack& operator=(const cBoneTrack&) = delete;

    void Play(float t);              // forwards from t
    void PlayReversed(float offset); // backwards from the last key's time − offset
    void Stop() { playing = 0; }
    bool IsPlaying() const { return playing != 0; }
    bool IsReversed() const { return reverse != 0; }
    void SetLoop(bool on) { loop = on; }
    bool IsLooping() const { return loop != 0; }
    void SetPingPong(bool on) { pingPong = on; }
    bool IsPingPong() const { return pingPong != 0; }
    void SetSpeed(float value) { speed = value; }
    float GetSpeed() const { return speed; }
    float GetTime() const { return time; }
    void SetTime(float t); // a seek; the same time changes nothing
    void UpdateKeyIndex();
    int GetKeyIndex() const { return keyIndex; }
    void Advance(float dt);

    const cVector3& GetPosition(); // evaluated at the current time
    const cVector3& GetRotation();
    const cMatrix4& GetMatrix(); // Rx · Ry · Rz of the rotation, the position as translation

    void SetPositionKey(float t, const cVector3& p); // inserts a key at t when none has that time
    void SetRotationKey(float t, const cVector3& r);

    // the key storage, for the animation loader
    cArray<cBoneKey>& GetKeys() { return keys; }
    int GetKeyCount() const { return keys.GetCount(); }
    const cBoneKey& GetKey(int i) const { return keys[i]; }

private:
    const cVector3& Evaluate(cVector3 cBoneKey::*half, cVector3& cache);
    cBoneKey& KeyAt(float t); // the key of that time, inserted in order when missing

    cArray<cBoneKey> keys; // strictly increasing times
    float time;
    float speed;
    uint8_t loop;
    uint8_t pingPong;
    uint8_t reverse;
    uint8_t playing;
    cVector3 rotation; // last evaluated
    cVector3 position; // last evaluated
    cMatrix4 matrix;   // last built
    int32_t keyIndex;  // the key that starts the segment holding the time
};
