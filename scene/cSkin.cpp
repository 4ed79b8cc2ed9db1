#include "scene/cSkin.h"

#include "core/cConsole.h"
#include "scene/cBone.h"

#include <cmath>
#include <cstring>

namespace
{

const int STRIDE = 36; // position, normal, colour, one UV pair
const int COLOUR_OFFSET = 24;

} // namespace

cSkin::cSkin() : skinned(false), baked(false), forceSkinning(false), skinningInterval(0), passCounter(0)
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
    SetLocalMatrix(cMatrix4());
    baked = true;
}

void cSkin::Skin()
{
    // the pass writes mesh vertices; a kind that builds another format from the records has none
    if (vertexFormat != VERTEX_XYZ_NORMAL_DIFFUSE_TEX1) return;
    int count = records.GetCount();
    SetVertexCount(count, true);
    if (GetVertexCount() < count || !vertexData) return;

    // one matrix per bone for the whole pass, the inverse bind matrix applied first; an empty entry, and
    // the extra last one that stands for no bone, are the identity, which leaves the rest pose as it is
    int boneCount = bones.GetCount();
    boneMatrices.SetCount(boneCount + 1);
    for (int b = 0; b < boneCount; b++)
        boneMatrices[b] = bones[b] ? cMatrix4::MultiplyAffine(bones[b]->GetInverseBindMatrix(),
                                                              bones[b]->GetSkeletonMatrix())
                                   : cMatrix4::Identity();
    boneMatrices[boneCount] = cMatrix4::Identity();
    // locals, so that the byte writes below cannot be taken to change what the loop reads
    const cMatrix4* matrices = boneMatrices.GetData();
    const cSkinRecord* source = records.GetData();
    uint8_t* target = vertexData;

    for (int i = 0; i < count; i++)
    {
        const cSkinRecord& record = source[i];
        const float rx = record.position.x, ry = record.position.y, rz = record.position.z;
        const float sx = record.normal.x, sy = record.normal.y, sz = record.normal.z;
        float total = 0, px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
        for (const cSkinInfluence& influence : record.influences)
        {
            float w = influence.weight;
            total += w;
            // -1, and an index outside the list, read as no bone
            uint32_t b = uint32_t(influence.bone);
            const float* m = matrices[b < uint32_t(boneCount) ? b : uint32_t(boneCount)].m;
            px += w * (rx * m[0] + ry * m[4] + rz * m[8] + m[12]);
            py += w * (rx * m[1] + ry * m[5] + rz * m[9] + m[13]);
            pz += w * (rx * m[2] + ry * m[6] + rz * m[10] + m[14]);
            nx += w * (sx * m[0] + sy * m[4] + sz * m[8]);
            ny += w * (sx * m[1] + sy * m[5] + sz * m[9]);
            nz += w * (sx * m[2] + sy * m[6] + sz * m[10]);
        }
        float out[6] = {rx, ry, rz, sx, sy, sz}; // no weight at all: the rest pose
        if (total != 0)
        {
            out[0] = px / total;
            out[1] = py / total;
            out[2] = pz / total;
            float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // a zero normal is written as it is
            out[3] = length > 0 ? nx / length : nx;
            out[4] = length > 0 ? ny / length : ny;
            out[5] = length > 0 ? nz / length : nz;
        }
        std::memcpy(target + i * STRIDE, out, sizeof out); // position, then normal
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
