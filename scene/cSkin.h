// The mesh of a loaded model: a model of vertex format 4 whose positions and normals are recomputed on the
// processor from up to four weighted bones per vertex whenever the bones animate. It does not own its
// bones; a mesh without any bone weight stays a static mesh and costs nothing per frame.
#pragma once

#include "base/cArray.h"
#include "base/cVector3.h"
#include "render/cModel.h"

#include <cstdint>

class cBone;

struct cSkinInfluence
{
    int32_t bone; // index into the skin's bone list, -1 for none
    float weight;
};

// one per vertex; the binary model file stores exactly these 56 bytes
struct cSkinRecord
{
    cVector3 position; // rest position
    cVector3 normal;   // rest normal
    cSkinInfluence influences[4];
};
static_assert(sizeof(cSkinInfluence) == 8, "an influence of the model file is 8 bytes");
static_assert(sizeof(cSkinRecord) == 56, "the skinning record of the model file is 56 bytes");

class cSkin : public cModel
{
public:
    cSkin();
    ~cSkin() override;

    void AddVertex(float x, float y, float z);
    void SetVertexNormal(int i, const cVector3& normal);
    void AssignWeight(int i, cBone* bone, float weight);
    void AddBoneWeight(int i, int boneIndex, float weight); // keeps the four strongest weights
    void EnableSkinning() { skinned = true; }
    void SetSkinned(bool on) { skinned = on; }
    bool IsSkinned() const { return skinned; }
    bool IsBaked() const { return baked; }
    void ForceSkinning() { forceSkinning = true; }
    bool IsSkinningForced() const { return forceSkinning; }
    void SetSkinningInterval(int n) { skinningInterval = n; }
    int GetSkinningInterval() const { return skinningInterval; }

    void Build() override; // vertex colours only
    void UpdateTransform(const cMatrix4& parent, bool mark) override;
    void BakeTransform();
    void Skin();

    // the loader fills these directly
    cArray<cBone*>& GetBones() { return bones; }
    cArray<cSkinRecord>& GetRecords() { return records; }
    int GetRecordCount() const { return records.GetCount(); }
    const cSkinRecord& GetRecord(int i) const { return records[i]; }

private:
    cArray<cBone*> bones; // not owned; an entry may be null
    bool skinned;
    bool baked;
    bool forceSkinning;
    cArray<cSkinRecord> records;
    int skinningInterval; // skin every n-th marked pass; 0 or 1: every one
    int passCounter;
    cArray<cMatrix4> boneMatrices; // work list of a skinning pass, one per bone
};
