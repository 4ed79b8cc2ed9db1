#include "scene/cSkin.h"

#include "core/cConsole.h"
#include "scene/cBone.h"

#include <cstring>

namespace
{

const int STRIDE = 36; // position, normal, colour, one UV pair
const int NORMAL_OFFSET = 12;
const int COLOUR_OFFSET = 24;

struct SkinVertex
{
    cVector3 position;
    cVector3 normal;
};

} // namespace

cSkin::cSkin()
    : skinned(false), baked(false), forceSkinning(false), skinningInterval(0), passCounter(0)
{
    vertexFormat = VERTEX_XYZ_NORMAL_DIFFUSE_TEX1;
}

cSkin::~cSkin()
{
    records.Clear();
    bones.Clear();
    boneMatrices.Clear();
}

void cSkin::AddVertex(float x, float y, float z)
{
    cSkinRecord record;
    record.position = cVector3(x, y, z);
    record.normal = cVector3(0, 0, -1);
    for (cSkinInfluence& influence : record.influences)
        influence = {-1, 0.0f};
    records.Add(record);
}

void cSkin::SetVertexNormal(int i, const cVector3& normal)
{
    if (i < 0 || i >= records.GetCount()) return;
    records[i].normal = normal;
}

void cSkin::AssignWeight(int i, cBone* bone, float weight)
{
    if (weight == 0) return;
    if (!bone)
    {
        Log("Warning! Weight assigned to null!", 0);
        return;
    }
    int index = bones.Find(bone);
    if (index < 0) index = bones.Add(bone);
    AddBoneWeight(i, index, weight);
}

void cSkin::AddBoneWeight(int i, int bone, float weight)
{
    if (weight == 0 || i < 0 || i >= records.GetCount()) return;
    cSkinInfluence* influences = records[i].influences;
    // a bone keeps one influence, empty ones are filled first, then the weakest is the one replaced
    int chosen = 0;
    for (int k = 1; k < 4; k++)
    {
        if (influences[k].bone == bone)
            chosen = k;
        else if (influences[chosen].bone == bone)
            continue;
        else if (influences[k].bone == -1)
            chosen = k;
        else if (influences[chosen].bone == -1)
            continue;
        else if (influences[k].weight < influences[chosen].weight)
            chosen = k;
    }
    if (influences[chosen].weight < weight) influences[chosen] = {bone, weight};
}

void cSkin::Build()
{
    rebuild = false;
    if (!vertexData) return;
    uint32_t vertexColour = colour ? colour : 0xFFFFFFFFu;
    int count = GetVertexCount();
    for (int i = 0; i < count; i++)
        std::memcpy(vertexData + i * STRIDE + COLOUR_OFFSET, &vertexColour, 4);
}

void cSkin::BakeTransform()
{
    for (int i = 0; i < records.GetCount(); i++)
    {
        cSkinRecord& record = records[i];
        record.position = record.position * worldMatrix;
        const float* m = worldMatrix.m;
        const cVector3 n = record.normal;
        // turned by the 3 × 3 part only, and not renormalised: the skinning pass normalises what it writes
        record.normal = cVector3(n.x * m[0] + n.y * m[4] + n.z * m[8], n.x * m[1] + n.y * m[5] + n.z * m[9],
                                 n.x * m[2] + n.y * m[6] + n.z * m[10]);
    }
    localMatrix.SetIdentity();
    baked = true;
}

void cSkin::Skin()
{
    int count = records.GetCount();
    SetVertexCount(count, true);
    if (GetVertexCount() < count || !vertexData) return;

    // one matrix per bone for the whole pass: the inverse bind matrix first, then the skeleton matrix
    int boneCount = bones.GetCount();
    boneMatrices.SetCount(boneCount);
    for (int b = 0; b < boneCount; b++)
        if (bones[b])
            boneMatrices[b] =
                cMatrix4::MultiplyAffine(bones[b]->GetInverseBindMatrix(), bones[b]->GetSkeletonMatrix());

    for (int i = 0; i < count; i++)
    {
        const cSkinRecord& record = records[i];
        float total = 0;
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
        const cVector3& rp = record.position;
        const cVector3& rn = record.normal;
        for (const cSkinInfluence& influence : record.influences)
        {
            float w = influence.weight;
            total += w;
            int b = influence.bone;
            // an index outside the list is read as no bone, as an empty entry is
            if (b < 0 || b >= boneCount || !bones[b] || w == 0)
            {
                px += w * rp.x;
                py += w * rp.y;
                pz += w * rp.z;
                nx += w * rn.x;
                ny += w * rn.y;
                nz += w * rn.z;
                continue;
            }
            const float* m = boneMatrices[b].m;
            px += w * (rp.x * m[0] + rp.y * m[4] + rp.z * m[8] + m[12]);
            py += w * (rp.x * m[1] + rp.y * m[5] + rp.z * m[9] + m[13]);
            pz += w * (rp.x * m[2] + rp.y * m[6] + rp.z * m[10] + m[14]);
            nx += w * (rn.x * m[0] + rn.y * m[4] + rn.z * m[8]);
            ny += w * (rn.x * m[1] + rn.y * m[5] + rn.z * m[9]);
            nz += w * (rn.x * m[2] + rn.y * m[6] + rn.z * m[10]);
        }
        SkinVertex out;
        if (total == 0)
        {
            out.position = rp;
            out.normal = rn;
        }
        else
        {
            out.position = cVector3(px / total, py / total, pz / total);
            out.normal = cVector3(nx, ny, nz);
            out.normal.Normalize();
        }
        std::memcpy(vertexData + i * STRIDE, &out.position, 12);
        std::memcpy(vertexData + i * STRIDE + NORMAL_OFFSET, &out.normal, 12);
    }
}

void cSkin::UpdateTransform(const cMatrix4& parent, bool mark)
{
    if (!visible) return;
    if (!skinned)
    {
        cModel::UpdateTransform(parent, mark);
        return;
    }
    if (!baked)
    {
        // the first pass folds the mesh's own placement into its rest records
        cModel::UpdateTransform(cMatrix4::Identity(), mark);
        BakeTransform();
        cModel::UpdateTransform(parent, mark);
        Skin();
        Build();
        rebuild = false;
        return;
    }
    if (!mark)
    {
        // a skin that is not going to be drawn is not skinned
        rebuild = false;
        return;
    }
    bool skip = false;
    if (!forceSkinning && skinningInterval >= 2)
    {
        skip = passCounter % skinningInterval != 0;
        passCounter++;
    }
    cModel::UpdateTransform(parent, mark);
    if (!skip)
    {
        bool moving = forceSkinning;
        for (int b = 0; b < bones.GetCount() && !moving; b++)
            moving = bones[b] && bones[b]->IsAnimationPlaying();
        if (moving)
        {
            Skin();
            Build();
            forceSkinning = false;
        }
    }
    if (rebuild) Build();
    rebuild = false;
}
