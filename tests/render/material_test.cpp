// Materials: their defaults and names, local textures filed with the resource manager, the two stage
// commands as scripts send them, and the upload of modified stage textures.
#include "TextureFixture.h"

#include "core/cCommand.h"
#include "render/cMaterial.h"

#include <cstdlib>

namespace
{

// Sends command lines to a material through the interpreter, as a script would, and counts what a
// texture records about its users. Each record is a pair of material and stage, where stage -1
// stands for the material's own hold on a local texture.
class Material : public TextureTest
{
protected:
    void Run(cMaterial& material, const char* line) { interpreter->Execute(&material, line); }

    static int Entries(cTexture* texture, cMaterial* material, int stage)
    {
        // Each match adds 1, so a pair recorded twice counts as 2. The tests depend on that to
        // notice duplicate entries.
        int count = 0;
        cArray<TextureMaterialAllocation>& list = texture->GetMaterialAllocations();
        for (int i = 0; i < list.GetCount(); i++)
            count += list[i] == TextureMaterialAllocation{material, stage};
        return count;
    }
};

TEST_F(Material, NewMaterialHasTheDefaults)
{
    cMaterial material;
    EXPECT_EQ(material.GetType(), cString("MATERIAL"));
    const RenderStateBlock& states = material.GetRenderStates();
    // Values are matched by position with the array below, so both lists must keep the same order.
    // A failure message counts from 1, not 0.
    const uint32_t expected[15] = {0,
                                   1,
                                   1,
                                   0,
                                   D3DBLEND_SRCALPHA,
                                   D3DBLEND_INVSRCALPHA,
                                   D3DCMP_GREATEREQUAL,
                                   1,
                                   1,
                                   D3DTEXF_LINEAR,
                                   D3DTEXF_LINEAR,
                                   D3DTEXF_LINEAR,
                                   0xFFFFFFFFu,
                                   D3DTADDRESS_CLAMP,
                                   D3DTADDRESS_CLAMP};
    const uint32_t got[15] = {
        states.lighting,  states.zEnable,   states.zWriteEnable,  states.alphaBlendEnable, states.srcBlend,
        states.destBlend, states.alphaFunc, states.alphaRef,      states.alphaTestEnable,  states.magFilter,
        states.minFilter, states.mipFilter, states.textureFactor, states.addressU,         states.addressV};
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(got[i], expected[i]) << "state " << i + 1;
    // All stages start out alike. Direct3D 9's own defaults differ by stage: there only stage 0
    // modulates, and stage n reads coordinate set n.
    for (int s = 0; s < cMaterial::kStageCount; s++)
    {
        const TextureStage& stage = material.GetStage(s);
        EXPECT_EQ(stage.colorOp, DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(stage.colorArg1, D3DTA_DIFFUSE);
        EXPECT_EQ(stage.colorArg2, D3DTA_TEXTURE);
        EXPECT_EQ(stage.alphaOp, DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(stage.alphaArg1, D3DTA_DIFFUSE);
        EXPECT_EQ(stage.alphaArg2, D3DTA_TEXTURE);
        EXPECT_EQ(stage.texCoordIndex, 0u);
        EXPECT_EQ(stage.textureTransformFlags, DWORD(D3DTTFF_DISABLE));
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(stage.textureMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(material.GetStageTexture(s), nullptr);
    }
    // Stage numbers just outside the range at either end give null instead of reading past the
    // stages.
    EXPECT_EQ(material.GetStageTexture(-1), nullptr);
    EXPECT_EQ(material.GetStageTexture(8), nullptr);
    MaterialColours colours = material.GetColours();
    EXPECT_EQ(colours.diffuse, 0xFF808080u);
    EXPECT_EQ(colours.ambient, 0xFF404040u);
    EXPECT_EQ(colours.emissive, 0u);
    EXPECT_EQ(colours.specular, 0u);
    EXPECT_EQ(colours.power, 100.0f);
    EXPECT_FALSE(material.IsTwoSided());
    EXPECT_FALSE(material.IsUnbatched());
    EXPECT_FALSE(material.IsManaged());
    EXPECT_EQ(material.GetAllocations().GetCount(), 0);
    EXPECT_EQ(material.GetLocalTextures().GetCount(), 0);
}

TEST_F(Material, EveryMaterialBuiltCountsInItsName)
{
    cMaterial first;
    ASSERT_EQ(first.GetName().Left(3), cString("mat"));
    // The number is read from the first name because other materials may have been built before
    // this test. If the first is mat40, the next two must be mat41 and mat42.
    int n = std::atoi(first.GetName().CStr() + 3);
    // Renaming the first material must not hand its number out again, so the second still gets n +
    // 1.
    first.SetName("GAME/Renamed");
    cMaterial second;
    cMaterial third;
    EXPECT_EQ(second.GetName(), "mat" + cString::FromInt(n + 1, 1));
    EXPECT_EQ(third.GetName(), "mat" + cString::FromInt(n + 2, 1));
}

TEST_F(Material, StageCommandsAreRegisteredOnce)
{
    cMaterial first;
    cMaterial second;
    const cNamedList& commands = interpreter->GetCommands();
    // Commands belong to the type, not to one material. The two expected are AssignLocalToStage
    // and ClearStage, however many materials exist, and a second registration would also show up
    // in the log.
    int found = 0;
    for (int i = 0; i < commands.GetCount(); i++)
        found += static_cast<cCommand*>(commands[i])->GetOwner() == "MATERIAL";
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(Matching(Lines(), "Name already exists").empty());
}

TEST_F(Material, StageCommandsPutLocalTexturesOnStages)
{
    cMaterial material;
    material.SetName("GAME/Blur");
    cTexture* rt = material.CreateLocalTexture("rt", TEXTUREKIND_RENDERTARGET);
    ASSERT_NE(rt, nullptr);
    // Creating the texture does not prepare it. Putting it on a stage does, which is why the
    // device texture is checked only after the first command.
    EXPECT_FALSE(rt->IsPrepared());
    EXPECT_EQ(Entries(rt, &material, -1), 1); // held by the material while it is on no stage

    Run(material, "AssignLocalToStage rt"); // the stage defaults to 0
    EXPECT_EQ(material.GetStageTexture(0), rt);
    EXPECT_TRUE(rt->IsPrepared());
    EXPECT_NE(rt->GetD3DTexture(), nullptr);
    EXPECT_EQ(Entries(rt, &material, 0), 1);
    Run(material, "AssignLocalToStage rt 7.9"); // truncated
    EXPECT_EQ(material.GetStageTexture(7), rt);
    EXPECT_EQ(Entries(rt, &material, 7), 1);
    EXPECT_TRUE(Lines().empty());

    // stages outside 0 to 7 and names that are not local textures change nothing
    manager->CreateTexture("GAME/Blur/stranger", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    // The lines cover a stage past the end, negative ones, one too large for an int, two unusable
    // names, and clearing stages that are out of range or already empty. The stranger carries the
    // material's prefix but was made through the manager, so the material does not know it as its
    // own.
    for (const char* line :
         {"AssignLocalToStage rt 8", "AssignLocalToStage rt -1", "AssignLocalToStage rt -0.5",
          "AssignLocalToStage rt 1e20", "AssignLocalToStage output 2", "AssignLocalToStage stranger 2",
          "ClearStage 8", "ClearStage -1", "ClearStage 3"})
        Run(material, line);
    for (int s = 1; s < 7; s++)
        EXPECT_EQ(material.GetStageTexture(s), nullptr) << s;
    EXPECT_EQ(material.GetStageTexture(0), rt); // -0.5 truncates to 0, which already holds rt
    // The four entries are the material's hold (-1), stage 7, and stage 0 twice: the -0.5 line
    // assigned rt there again, and a repeated assignment adds an entry.
    EXPECT_EQ(rt->GetMaterialAllocations().GetCount(), 4);
    // Only the two unknown names, output and stranger, log this message. Reading the log also
    // empties it, so the check at the end of the test sees only what the ClearStage commands
    // write.
    EXPECT_EQ(Matching(Lines(), "Local texture 'GAME/Blur/").size(), 2u);

    Run(material, "ClearStage 7");
    EXPECT_EQ(material.GetStageTexture(7), nullptr);
    EXPECT_EQ(Entries(rt, &material, 7), 0);
    // Both stage 0 entries have to go at once, or the texture would still count as used by a stage
    // that no longer shows it. The -1 entry stays, because the material still owns the texture.
    Run(material, "ClearStage"); // stage 0, every entry of it
    EXPECT_EQ(material.GetStageTexture(0), nullptr);
    EXPECT_EQ(Entries(rt, &material, 0), 0);
    EXPECT_EQ(Entries(rt, &material, -1), 1);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(Material, LocalTexturesAreFiledWithTheManager)
{
    // what the built-in set filed
    const int builtInTextures = manager->GetTextures().GetCount();
    // Textures are filed both in the manager's texture list and among its children. Both counts
    // are taken first so that the checks after destruction can ask for exactly these values again.
    const int builtInChildren = manager->GetChildCount();
    cMaterial material;
    material.SetName("GAME/Glow");
    // The manager files the texture under the material's name, a slash and the local name, while
    // FindLocalTexture takes the short name alone.
    cTexture* output = material.CreateLocalTexture("output", TEXTUREKIND_NORMAL);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetName(), cString("GAME/Glow/output"));
    EXPECT_EQ(output->GetWidth(), 128);
    EXPECT_EQ(output->GetHeight(), 128);
    EXPECT_EQ(output->GetFormat(), TEXTUREFORMAT_A8R8G8B8);
    EXPECT_EQ(output->GetKind(), TEXTUREKIND_NORMAL);
    EXPECT_FALSE(output->HasChannelData());
    EXPECT_FALSE(output->IsManaged());
    EXPECT_EQ(manager->GetTexture("GAME/Glow/output", false), output);
    EXPECT_EQ(manager->FindChild("GAME/Glow/output"), output);
    EXPECT_EQ(material.FindLocalTexture("output"), output);
    EXPECT_EQ(material.FindLocalTexture("input"), nullptr);
    EXPECT_EQ(manager->GetTexture("GAME/Glow/input", false), nullptr); // nothing was loaded

    // making it again makes the same object again: still listed once, on its stage, prepared, one entry per
    // use
    material.AssignLocalToStage("output", 0);
    ASSERT_TRUE(output->IsPrepared());
    // The object is reused because the stage and the local list point to it. Only its properties
    // change, here the kind, and it is prepared again since it is in use.
    cTexture* again = material.CreateLocalTexture("output", TEXTUREKIND_DYNAMIC);
    EXPECT_EQ(again, output);
    EXPECT_EQ(again->GetKind(), TEXTUREKIND_DYNAMIC);
    EXPECT_EQ(material.GetLocalTextures().GetCount(), 1);
    EXPECT_EQ(material.GetLocalTextures()[0], again);
    EXPECT_EQ(material.GetStageTexture(0), again);
    EXPECT_TRUE(again->IsPrepared());
    EXPECT_NE(again->GetD3DTexture(), nullptr);
    auto entries = [&](int stage)
    {
        int count = 0;
        for (int i = 0; i < again->GetMaterialAllocations().GetCount(); i++)
            count += again->GetMaterialAllocations()[i] == TextureMaterialAllocation{&material, stage};
        return count;
    };
    // One entry is the material's hold and the other is stage 0. Making the texture again must not
    // add a second hold.
    EXPECT_EQ(again->GetMaterialAllocations().GetCount(), 2);
    EXPECT_EQ(entries(-1), 1);
    EXPECT_EQ(entries(0), 1);
    EXPECT_EQ(manager->GetTexture("GAME/Glow/output", false), again);

    material.CreateLocalTexture("input", TEXTUREKIND_SYSTEMMEMORY);
    // Stage 3 is filled so that DestroyLocalTextures has a stage to empty as well. A pointer left
    // there would refer to a destroyed texture.
    material.AssignLocalToStage("input", 3);
    material.DestroyLocalTextures();
    EXPECT_EQ(material.GetLocalTextures().GetCount(), 0);
    EXPECT_EQ(material.GetStageTexture(3), nullptr);
    EXPECT_EQ(manager->GetTextures().GetCount(), builtInTextures);
    EXPECT_EQ(manager->GetChildCount(), builtInChildren);

    // destroying the material destroys its local textures with it
    {
        // The inner scope ends the material's life before the count is taken again, so its
        // destructor has to remove both textures from the manager.
        cMaterial other;
        other.SetName("GAME/Other");
        other.CreateLocalTexture("a", TEXTUREKIND_NORMAL);
        other.CreateLocalTexture("b", TEXTUREKIND_NORMAL);
        EXPECT_EQ(manager->GetTextures().GetCount(), builtInTextures + 2);
    }
    EXPECT_EQ(manager->GetTextures().GetCount(), builtInTextures);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(Material, UpdateUploadsModifiedStageTexturesOnce)
{
    cMaterial material;
    material.SetName("GAME/Paint");
    cTexture* canvas = material.CreateLocalTexture("canvas", TEXTUREKIND_NORMAL);
    // CreateLocalTexture makes no channel planes, so they are allocated here. The planes hold the
    // picture in memory, and an upload copies them to the device texture.
    canvas->AllocateChannelData();
    material.AssignLocalToStage("canvas", 2);
    canvas->ClearTexture(0x80FF0000u);
    EXPECT_TRUE(canvas->IsModified());
    Lines();

    material.Update(0.02f);
    EXPECT_FALSE(canvas->IsModified());
    // The colour is written as ARGB but its texels lie in memory lowest byte first, so 0x80FF0000
    // reads back as blue 0, green 0, red 0xFF, alpha 0x80.
    std::vector<uint8_t> texels = Texels(*canvas);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4),
              (std::vector<uint8_t>{0, 0, 0xFF, 0x80}));

    // unchanged planes are not uploaded again: texels written meanwhile stay
    SetTexels(*canvas, std::vector<uint8_t>(128 * 128 * 4, 0x11));
    material.Update(0.02f);
    EXPECT_EQ(Texels(*canvas)[0], 0x11);
    // Marking the texture modified is enough to trigger an upload, even though the planes are the
    // same. The zero time step shows that uploading does not wait for time to pass.
    canvas->SetModified();
    material.Update(0.0f);
    EXPECT_EQ(Texels(*canvas)[0], 0x00);

    // a local texture on no stage is not uploaded
    cTexture* spare = material.CreateLocalTexture("spare", TEXTUREKIND_NORMAL);
    spare->ClearChannel(TEXTURECHANNEL_A, 1.0f);
    Lines();
    material.Update(0.02f);
    // An upload clears this flag, as the canvas showed, so finding it still set proves that Update
    // passed the spare by.
    EXPECT_TRUE(spare->IsModified());
}

TEST_F(Material, TwoSidedIsAlwaysBlendedWithoutDepthWrites)
{
    for (bool flag : {true, false})
    {
        // A fresh material for each pass keeps the states set by true from hiding what false does.
        // Both values turn blending on and depth writes off, the reverse of the defaults, and only
        // IsTwoSided tells them apart.
        cMaterial material;
        material.SetTwoSided(flag);
        EXPECT_EQ(material.IsTwoSided(), flag);
        EXPECT_EQ(material.GetRenderStates().alphaBlendEnable, 1u);
        EXPECT_EQ(material.GetRenderStates().zWriteEnable, 0u);
    }
    cMaterial material;
    material.SetUnbatched();
    EXPECT_TRUE(material.IsUnbatched());
}

} // namespace
