// Model files: the two passes over a text model, its compilation into the binary form and the binary
// reader's checks, the exporter's axes, tint and scale, and the messages of parents and deformers not found.
#include "ModelFixture.h"

#include "platform/files.h"

#include <cmath>

namespace
{

TEST_F(ModelFiles, TextAndItsCompiledBinaryLoadTheSameTree)
{
    WriteVtx("Data/Textures/leaf_tex.vtx", 2, 2, 0xFF00FF00);
    WriteModelText("quad.v3dt", twoBoneQuad);
    cAnimatedObject* fromText = NewObject();
    fromText->LoadModel(1.0f, 0xFFFFFFFF, "quad");
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(Exists("Data/Models/quad.v3dt")); // compiled and deleted
    ASSERT_TRUE(Exists("Data/Models/quad.v3d"));

    cAnimatedObject* fromBinary = NewObject();
    fromBinary->LoadModel(1.0f, 0xFFFFFFFF, "quad");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Describe(fromBinary), Describe(fromText));

    // the tree, the poses and the skinning as the text gives them
    ASSERT_EQ(fromBinary->GetNodeCount(), 3);
    cBone* root = fromBinary->FindNode("Root");
    cBone* tip = fromBinary->FindNode("Tip");
    cSkin* quad = SkinOf(fromBinary->FindNode("Quad"));
    ASSERT_TRUE(root && tip && quad);
    EXPECT_EQ(root->GetParent(), fromBinary);
    EXPECT_EQ(tip->GetParent(), root);
    EXPECT_EQ(fromBinary->FindNode("Quad")->GetParent(), fromBinary);
    EXPECT_FLOAT_EQ(root->GetLocalMatrix().m[12], -1); // x negated
    EXPECT_FLOAT_EQ(root->GetLocalMatrix().m[13], 2);
    EXPECT_NEAR(tip->GetLocalMatrix().m[1], -1, 1e-6f); // 90 degrees about the file's x: Rz(-90°)
    EXPECT_FLOAT_EQ(tip->GetLocalMatrix().m[14], 5);
    EXPECT_TRUE(quad->IsSkinned());
    EXPECT_TRUE(quad->IsBaked());
    EXPECT_TRUE(quad->IsVisible());
    ASSERT_EQ(quad->GetBones().GetCount(), 2);
    EXPECT_EQ(quad->GetBones()[1], tip);
    const cSkinRecord& second = quad->GetRecord(1);
    float weights[2] = {0, 0};
    for (const cSkinInfluence& influence : second.influences)
        if (influence.bone >= 0) weights[influence.bone] = influence.weight;
    EXPECT_FLOAT_EQ(weights[0], 0.5f);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
    int influences = 0;
    for (const cSkinInfluence& influence : quad->GetRecord(0).influences)
        influences += influence.bone >= 0;
    EXPECT_EQ(influences, 1); // the zero weight gave none

    // slots from the clusters: group 0 had no triangles and left its slot to "leaf"; windings a, c, b
    ASSERT_EQ(quad->GetSlotCount(), 2);
    EXPECT_EQ(std::string(quad->GetSlotName(0).CStr()), "leaf");
    EXPECT_EQ(std::string(quad->GetSlotName(1).CStr()), "stem");
    EXPECT_EQ(Indices(quad, 0), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(Indices(quad, 1), (std::vector<int>{2, 3, 1}));
    ASSERT_NE(quad->GetSlotTexture(0, 0), nullptr);
    EXPECT_EQ(std::string(quad->GetSlotTexture(0, 0)->GetName().CStr()), "leaf_tex");
    EXPECT_EQ(quad->GetSlotTexture(1, 0), nullptr);
    EXPECT_EQ(std::string(quad->GetSlotMaterialName(1).CStr()), "SYSTEM/blendedlighted");
    EXPECT_TRUE(fromBinary->FindNode("Quad")->HasProperty("Material1"));

    // texture coordinates with v turned; a skin paints its vertices in the model colour, white while it is 0
    EXPECT_EQ(VertexOf(quad, 2).colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(VertexOf(quad, 3).uv[0], 1);
    EXPECT_FLOAT_EQ(VertexOf(quad, 3).uv[1], 0.75f);
    EXPECT_FLOAT_EQ(VertexOf(quad, 0).uv[1], 1);
}

TEST_F(ModelFiles, AStaticMeshKeepsTheFileGeometryScaledAndTinted)
{
    WriteModelText("props/card.v3dt", R"(*MESH Card
*PARENT Scene_Root
*NEUTRALPOS 2 4 6
*VERTICES 4
1 2 3
4 5 6
7 8 9
0 0 0
*NORMALS
1 0 0
*VERTEXCOLORS
255 255 255 128
255 0 0 255
0 0 0 0
*INDICES 1
0 1 2
)");
    for (int load = 0; load < 2; load++) // from the text, then from the binary
    {
        cAnimatedObject* object = NewObject();
        object->SetPositionXYZ(10, 20, 30);
        object->LoadModel(0.5f, 0xFFCFCFCF, "props/card");
        EXPECT_EQ(std::string(object->GetName().CStr()), "props.card") << load;
        EXPECT_TRUE(object->IsSaveEnabled()) << load;
        cBone* node = object->FindNode("Card");
        cSkin* card = SkinOf(node);
        ASSERT_NE(card, nullptr) << load;
        EXPECT_FALSE(card->IsSkinned());
        EXPECT_TRUE(node->IsSaveEnabled());
        EXPECT_FLOAT_EQ(node->GetLocalMatrix().m[12], -1) << load; // scaled neutral translation
        EXPECT_FLOAT_EQ(node->GetLocalMatrix().m[14], 3) << load;
        Vertex first = VertexOf(card, 0);
        EXPECT_FLOAT_EQ(first.position[0], -0.5f) << load;
        EXPECT_FLOAT_EQ(first.position[2], 1.5f) << load;
        EXPECT_FLOAT_EQ(first.normal[0], -1) << load; // not scaled
        EXPECT_EQ(first.colour, 0x80CFCFCFu) << load; // white takes the tint's RGB, keeping its alpha
        EXPECT_EQ(VertexOf(card, 1).colour, 0xFFFF0000u) << load;
        EXPECT_EQ(VertexOf(card, 2).colour, 0xFFCFCFCFu) << load; // 0 0 0 0 is white, then tinted
        EXPECT_EQ(VertexOf(card, 3).colour, 0xFFCFCFCFu) << load; // no colour row: the same
        EXPECT_FLOAT_EQ(VertexOf(card, 3).normal[0], 0) << load;  // no normal row
        EXPECT_EQ(Indices(card, 0), (std::vector<int>{0, 2, 1})) << load;
        // the root turned from the exporter's axes, its own translation neither scaled nor lost
        const cMatrix4& local = object->GetLocalMatrix();
        EXPECT_FLOAT_EQ(local.m[6], -1) << load;
        EXPECT_FLOAT_EQ(local.m[9], 1) << load;
        EXPECT_FLOAT_EQ(local.m[12], 10) << load;
    }
}

TEST_F(ModelFiles, MissingParentsAndDeformersAreNamedAndLeaveAlignedColumns)
{
    WriteModelText("broken.v3dt", R"(*BONE Arm
*PARENT Torso
*BONE Leg
*PARENT Scene_Root
*MESH Skin
*PARENT Scene_Root
*VERTICES 2
0 0 0
1 0 0
*DEFORMERS
Ghost
Leg
*WEIGHTS
0 1
0.5 0
)");
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "broken");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "broken[ANIMATEDOBJECT]: Warning: Cannot find parent 'Torso' of 'Arm'.",
                           "broken[ANIMATEDOBJECT]: Warning: Cannot find deformer 'Ghost' of 'Skin'.",
                           "Warning! Weight assigned to null!"}));
    cBone* arm = object->FindNode("Arm");
    EXPECT_EQ(arm->GetParent(), nullptr);
    EXPECT_EQ(object->FindChild("Arm"), nullptr);
    cSkin* skin = SkinOf(object->FindNode("Skin"));
    EXPECT_TRUE(skin->IsSkinned()); // through the deformer that was found
    ASSERT_EQ(skin->GetBones().GetCount(), 2);
    EXPECT_EQ(skin->GetBones()[0], nullptr);
    EXPECT_EQ(skin->GetRecord(0).influences[3].bone, 1); // the weight of Leg, not of Ghost
    object->Unload();                                    // the node outside the tree goes too
    EXPECT_EQ(object->GetNodeCount(), 0);
}

TEST_F(ModelFiles, SiblingsOfOneNameAreMadeUniqueAndCyclesRefused)
{
    WriteModelText("boxes.v3dt", R"(*BONE Box
*PARENT Scene_Root
*BONE Box
*PARENT Scene_Root
*BONE Lid
*PARENT Scene_Root
*PARENT Lid
)");
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "boxes");
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"boxes[ANIMATEDOBJECT]: Warning: Cannot attach 'Lid' to 'Lid'. It "
                                       "would be its own ancestor."});
    ASSERT_EQ(object->GetNodeCount(), 3);
    EXPECT_EQ(std::string(object->GetNode(1)->GetName().CStr()), "Box1");
    EXPECT_EQ(object->GetNode(2)->GetParent(), object);

    cAnimatedObject* again = NewObject();
    again->LoadModel(1.0f, 0xFFFFFFFF, "boxes");
    EXPECT_EQ(Describe(again), Describe(object));
}

TEST_F(ModelFiles, ClustersPastTheTablesAndRowsPastTheCountsAreBounded)
{
    std::string text = "*MESH Many\n*VERTICES 3\n0 0 0\n1 0 0\n0 1 0\n9 9 9\n*INDICES 3\n0 1 2\n0 1 7\n"
                       "-1 0 1\n2 1 0\n";
    for (int c = 1; c <= 33; c++)
        text += "*CLUSTER c" + std::to_string(c) + "\n" + std::to_string(c % 3) + "\n";
    text += "*CLUSTER late\n40\n*TEXTURE abc.tga\n*UVS\n0 0\n0 0\n0 0\n5 5\n";
    WriteModelText("many.v3dt", text);
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "many");
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "many[ANIMATEDOBJECT]: Warning: Too many clusters in mesh 'Many'. Cluster 'c32' joins 'c31'.");
    cSkin* skin = SkinOf(object->FindNode("Many"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetVertexCount(), 3);
    EXPECT_EQ(skin->GetRecordCount(), 3);
    // c31 (31 % 3 = 1) took triangle 1, the clusters past it joined it with triangles 2 and 0; triangles 1
    // and 2 name vertices the mesh lacks and are drawn as nothing; the fourth row and cluster row 40 are
    // dropped
    int total = 0;
    for (int s = 0; s < skin->GetSlotCount(); s++)
        total += skin->GetIndexCount(s);
    EXPECT_EQ(total, 9);
    int last = skin->FindSlot("c31");
    ASSERT_GE(last, 0);
    EXPECT_EQ(Indices(skin, last), (std::vector<int>{0, 2, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(skin->GetSlotTexture(last, 0), nullptr); // "abc.tga" is too short to name a texture
}

TEST_F(ModelFiles, GroupNamesAndTexturesCarryOverToLaterMeshes)
{
    WriteVtx("Data/Textures/leaf_tex.vtx", 2, 2, 0xFF00FF00);
    WriteModelText("pair.v3dt", R"(*MESH First
*VERTICES 3
*INDICES 1
*CLUSTER leaf
*TEXTURE Textures/leaf_tex.tga
0
*MESH Second
*VERTICES 3
*INDICES 1
*CLUSTER other
0
)");
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "pair");
    cSkin* second = SkinOf(object->FindNode("Second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(second->GetSlotName(0).CStr()), "other");
    ASSERT_NE(second->GetSlotTexture(0, 0), nullptr); // group 1's texture from the first mesh
    EXPECT_EQ(std::string(second->GetSlotTexture(0, 0)->GetName().CStr()), "leaf_tex");
}

TEST_F(ModelFiles, AMissingModelLeavesAnEmptyUnsavedObject)
{
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "bugs/none");
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"bugs.none[ANIMATEDOBJECT]: Warning: Cannot find model 'bugs/none'."});
    EXPECT_FALSE(object->IsSaveEnabled());
    EXPECT_EQ(object->GetNodeCount(), 0);
    EXPECT_FLOAT_EQ(object->GetLocalMatrix().m[6], -1); // finished all the same
}

TEST_F(ModelFiles, AFailedBinaryWriteKeepsTheText)
{
    WriteModelText("quad.v3dt", twoBoneQuad);
    platform::FailNextWriteFile();
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "quad");
    std::vector<std::string> lines = Matching(Lines(), "quad[ANIMATEDOBJECT]");
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "quad[ANIMATEDOBJECT]: Warning: Cannot write model 'quad'. The text model is kept."});
    EXPECT_TRUE(Exists("Data/Models/quad.v3dt"));
    EXPECT_EQ(object->GetNodeCount(), 3); // loaded from the text all the same
}

// binary models that must be refused whole
TEST_F(ModelFiles, DamagedBinariesAreRefusedWithOneLine)
{
    auto bone = [](ByteWriter& w, const std::string& name, int32_t parent)
    { w.Int(int32_t(name.size())).Raw(name).Identity().Int(parent).Int(0); };
    // one mesh node with three vertices and one slot holding the given indices
    auto mesh = [](ByteWriter& w, std::vector<int> indices, int32_t vertices)
    {
        w.Int(4).Raw("Mesh").Identity().Int(-1).Int(1).Int(vertices);
        for (int v = 0; v < 3; v++)
            w.Floats({0, 0, 0, 0, 0, 1}).Int(-1).Floats({0, 0});
        w.Int(1).Int(int32_t(indices.size()));
        for (int i : indices)
            w.Raw(std::string(1, char(i))).Raw(std::string(1, '\0'));
        w.Field("slot").Field("").Int(0);
    };
    struct Case
    {
        const char* name;
        ByteWriter file;
    };
    std::vector<Case> cases;
    {
        Case c{"a node count past the size", {}};
        c.file.Int(1000);
        bone(c.file, "A", -1);
        cases.push_back(c);
    }
    {
        Case c{"a parent index past the list", {}};
        c.file.Int(1);
        bone(c.file, "A", 5);
        c.file.Int(0);
        cases.push_back(c);
    }
    {
        Case c{"parents in a circle", {}};
        c.file.Int(2);
        bone(c.file, "A", 1);
        bone(c.file, "B", 0);
        c.file.Int(0).Int(0);
        cases.push_back(c);
    }
    {
        Case c{"a negative name length", {}};
        c.file.Int(1).Int(-4);
        cases.push_back(c);
    }
    {
        Case c{"a vertex count past the size", {}};
        c.file.Int(1);
        mesh(c.file, {0, 1, 2}, 0x7FFFFFFF);
        cases.push_back(c);
    }
    {
        Case c{"an index past the vertices", {}};
        c.file.Int(1);
        mesh(c.file, {0, 1, 3}, 3);
        c.file.Int(0);
        cases.push_back(c);
    }
    {
        Case c{"a bone-list entry past the nodes", {}};
        c.file.Int(1);
        mesh(c.file, {0, 1, 2}, 3);
        c.file.Int(1).Int(7);
        cases.push_back(c);
    }
    for (Case& c : cases)
    {
        WriteFile("Data/Models/bad.v3d", c.file.bytes);
        cAnimatedObject* object = NewObject();
        object->LoadModel(1.0f, 0xFFFFFFFF, "bad");
        EXPECT_EQ(Lines(),
                  std::vector<std::string>{"bad[ANIMATEDOBJECT]: Warning: Cannot load model 'bad'. The file "
                                           "'Data/Models/bad.v3d' is damaged."})
            << c.name;
        EXPECT_EQ(object->GetNodeCount(), 0) << c.name;
        EXPECT_EQ(object->GetChildCount(), 0) << c.name;
        EXPECT_FALSE(object->IsSaveEnabled()) << c.name;
    }

    ByteWriter later; // a parent that comes after its child is still a parent
    later.Int(2);
    bone(later, "Child", 1);
    bone(later, "Parent", -1);
    later.Int(0).Int(0);
    WriteFile("Data/Models/later.v3d", later.bytes);
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "later");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(object->FindNode("Child")->GetParent(), object->FindNode("Parent"));
}

TEST_F(ModelFiles, ATruncatedBinaryReadsWhatRemains)
{
    WriteModelText("quad.v3dt",
                   std::string(twoBoneQuad) + "*BONE End\n*PARENT Scene_Root\n*NEUTRALPOS 7 8 9\n");
    NewObject()->LoadModel(1.0f, 0xFFFFFFFF, "quad");
    std::string whole = Read("Data/Models/quad.v3d");
    Lines();

    // cut inside the last node's matrix: the rest of it, its parent, its mesh flag and every bone list
    // read as zeros, and nothing past the end is read
    const size_t tail =
        8 + 4 + 4 + 12 + 4 + 4 + 4; // matrix elements 14 and 15, parent, mesh flag, bone lists
    WriteFile("Data/Models/cut.v3d", whole.substr(0, whole.size() - tail));
    cAnimatedObject* cut = NewObject();
    cut->LoadModel(1.0f, 0xFFFFFFFF, "cut");
    EXPECT_TRUE(Lines().empty());
    cBone* end = cut->FindNode("End");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetParent(), cut->FindNode("Root")); // parent index 0
    EXPECT_FLOAT_EQ(end->GetLocalMatrix().m[12], -7);
    EXPECT_FLOAT_EQ(end->GetLocalMatrix().m[14], 0);
    cSkin* quad = SkinOf(cut->FindNode("Quad"));
    ASSERT_NE(quad, nullptr);
    EXPECT_TRUE(quad->IsSkinned());
    EXPECT_EQ(quad->GetBones().GetCount(), 0); // its weights now name no bone and leave the rest pose
    EXPECT_TRUE(quad->IsBaked());

    // cut inside the vertices: the count no longer fits
    WriteFile("Data/Models/short.v3d", whole.substr(0, 200));
    cAnimatedObject* cutShort = NewObject();
    cutShort->LoadModel(1.0f, 0xFFFFFFFF, "short");
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(cutShort->GetNodeCount(), 0);
}

} // namespace
