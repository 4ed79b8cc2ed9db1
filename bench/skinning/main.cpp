// 5,000 vertices with four bones each, skinned every frame for 1,000 frames: once through cSkin::Skin, once
// through a plain loop written here over plain arrays that blends the same four matrices the same way
// (inverse bind × skeleton per bone, weighted positions divided by the total, normals normalised). Both
// read the same bone poses, which move every frame, and must write the same vertices.
#include "scene/cBone.h"
#include "scene/cSkin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

const int kVertices = 5000;
const int kBones = 16;
const int kFrames = 1000;

// Input of the plain loop. Bones are numbers into the matrix table that PlainSkin builds, not
// pointers.
struct PlainRecord
{
    float position[3];
    float normal[3];
    int bone[4];
    float weight[4];
};

// Also 36 bytes, the stride at which main steps through the skin's vertices. PlainSkin writes
// position and normal and leaves the rest alone.
struct PlainVertex
{
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[2];
};

// Gives each bone a pose that depends on the frame number alone, so a run can be repeated exactly.
void PoseBones(std::vector<cBone*>& bones, int frame)
{
    for (int b = 0; b < kBones; b++)
    {
        cMatrix4 local;
        cMatrix4::SetRotationXYZ(local, 0.001f * frame * (b + 1), 0.3f * b, -0.002f * frame);
        // Elements 12 to 14 are the translation: bone 2 in frame 100 stands at (2, 1, -1).
        local.m[12] = float(b);
        local.m[13] = 0.01f * frame;
        local.m[14] = -float(b) * 0.5f;
        bones[b]->SetLocalMatrix(local);
        bones[b]->UpdateTransform(cMatrix4(), false);
    }
}

void PlainSkin(const std::vector<PlainRecord>& records, const std::vector<cBone*>& bones,
               std::vector<PlainVertex>& out)
{
    // The products are made once per bone and frame, not once per vertex, so 16 serve all 5,000
    // vertices.
    float matrices[kBones][16];
    for (int b = 0; b < kBones; b++)
    {
        cMatrix4 m =
            cMatrix4::MultiplyAffine(bones[b]->GetInverseBindMatrix(), bones[b]->GetSkeletonMatrix());
        std::memcpy(matrices[b], m.m, sizeof m.m);
    }
    for (size_t i = 0; i < records.size(); i++)
    {
        const PlainRecord& r = records[i];
        // The weights need not add up to one: vertex 0 has 0.1 + 0.3 + 0.5 + 0.7 = 1.6. The
        // position is divided by this total, which must not be zero; the normal needs no such
        // division, as normalising removes the factor.
        float total = 0, p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        for (int k = 0; k < 4; k++)
        {
            float w = r.weight[k];
            total += w;
            const float* m = matrices[r.bone[k]];
            for (int c = 0; c < 3; c++)
            {
                p[c] += w * (r.position[0] * m[c] + r.position[1] * m[4 + c] + r.position[2] * m[8 + c] +
                             m[12 + c]);
                // A normal is a direction, so the translation in elements 12 to 14 is left out.
                n[c] += w * (r.normal[0] * m[c] + r.normal[1] * m[4 + c] + r.normal[2] * m[8 + c]);
            }
        }
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; c++)
        {
            out[i].position[c] = p[c] / total;
            // Opposing bones can cancel a normal to zero length; it is then stored as it is,
            // without a division by zero.
            out[i].normal[c] = length > 0 ? n[c] / length : n[c];
        }
    }
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main()
{
    std::vector<cBone*> bones;
    for (int b = 0; b < kBones; b++)
    {
        cBone* bone = new cBone;
        bone->UpdateTransform(cMatrix4(), false); // the bind pose: identity
        bones.push_back(bone);
    }

    cSkin skin;
    std::vector<PlainRecord> plain(kVertices);
    for (int i = 0; i < kVertices; i++)
    {
        PlainRecord& r = plain[i];
        float x = float(i % 100), y = float(i / 100), z = float(i % 7);
        skin.AddVertex(x, y, z);
        skin.SetVertexNormal(i, cVector3(0, 0, -1));
        r = {{x, y, z}, {0, 0, -1}, {}, {}};
        for (int k = 0; k < 4; k++)
        {
            // Steps of 5 round 16 bones give each vertex four different ones: vertex 0 gets 0, 5,
            // 10 and 15.
            int bone = (i + 5 * k) % kBones;
            float weight = 0.1f + 0.2f * float(k) + 0.01f * float(i % 3);
            skin.AssignWeight(i, bones[bone], weight);
            r.bone[k] = bone;
            r.weight[k] = weight;
        }
    }
    std::vector<PlainVertex> out(kVertices);

    std::chrono::steady_clock::duration engine{}, loop{};
    for (int frame = 0; frame < kFrames; frame++)
    {
        // Posing comes before the first clock reading, so neither side is charged for it.
        PoseBones(bones, frame);
        auto t0 = std::chrono::steady_clock::now();
        skin.Skin();
        auto t1 = std::chrono::steady_clock::now();
        PlainSkin(plain, bones, out);
        auto t2 = std::chrono::steady_clock::now();
        engine += t1 - t0;
        loop += t2 - t1;
    }

    // the same work: the last frame's vertices agree
    double worst = 0;
    for (int i = 0; i < kVertices; i++)
    {
        float p[3];
        // Vertices lie 36 bytes apart, with the position in the first 12. Normals are not
        // compared.
        std::memcpy(p, skin.GetVertexData() + 36 * i, 12);
        for (int c = 0; c < 3; c++)
            worst = std::max(worst, double(std::fabs(p[c] - out[i].position[c])));
    }

    std::printf("skinning %d vertices x 4 bones (%d bones in the skin), %d frames\n", kVertices,
                skin.GetBones().GetCount(), kFrames);
    std::printf("  cSkin::Skin   %8.2f ms\n", Seconds(engine) * 1000);
    std::printf("  plain loop    %8.2f ms\n", Seconds(loop) * 1000);
    // Above 1 the engine is slower than the plain loop.
    std::printf("  ratio         %8.2f (goal at most 1.5)\n", Seconds(engine) / Seconds(loop));
    std::printf("  largest position difference %.3g\n", worst);
    for (cBone* bone : bones)
        delete bone;
    return 0;
}
