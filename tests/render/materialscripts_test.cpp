// Material scripts and the resource commands: a script builds its material through the manager's commands,
// with textures of its own on its stages; the commands read their arguments as scripts write them.
#include "ResourceFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{

class MaterialScriptsTest : public ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        StartRenderer();
        Lines();
    }

    std::string Fixture(const std::string& path)
    {
        std::ifstream in(std::string(OSTRA_FIXTURES) + "/" + path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // the interpreter as a script line reaches the manager
    void Run(const std::string& line) { interpreter->Execute(manager, line.c_str()); }
};

} // namespace

TEST_F(MaterialScriptsTest, ScriptBuildsItsMaterialWithLocalTexturesOnItsStages)
{
    WriteFile("Data/Materials/GAME/Leaf.vsc", Fixture("Materials/GAME/Leaf.vsc"));
    WriteVtx("Data/Textures/GAME/Leaf/veins.vtx", 4, 2, 0x80FF0000u);
    interpreter->SetCurrentModule(renderer.get());

    cMaterial* leaf = manager->GetMaterial("GAME/Leaf", true);
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->IsManaged());
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer.get()); // put back after the script
    // a failing line only logs; the material stays
    EXPECT_EQ(Matching(Lines(), "Command 'nosuchcommand' is not available in module 'GAME/Leaf' [MATERIAL].")
                  .size(),
              1u);

    cTexture* skin = leaf->GetStageTexture(0);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(std::string(skin->GetName().CStr()), "GAME/Leaf/skin");
    EXPECT_EQ(skin->GetWidth(), 64);
    EXPECT_EQ(skin->GetHeight(), 64);
    EXPECT_EQ(skin->GetKind(), TEXTUREKIND_NORMAL);
    EXPECT_TRUE(skin->IsPrepared());
    ASSERT_TRUE(skin->HasChannelData());
    EXPECT_FLOAT_EQ(skin->GetChannelData()[2][0], 255.0f / 256.0f); // cleared green
    EXPECT_FLOAT_EQ(skin->GetChannelData()[1][0], 0.0f);

    cTexture* veins = leaf->GetStageTexture(2);
    ASSERT_NE(veins, nullptr);
    EXPECT_EQ(std::string(veins->GetName().CStr()), "GAME/Leaf/veins");
    EXPECT_EQ(veins->GetWidth(), 4);
    EXPECT_EQ(veins->GetImageHeight(), 2);

    // a texture not named after the material is not its own: the stage does not take it
    EXPECT_NE(Texture("leafshared"), nullptr);
    EXPECT_EQ(leaf->GetStageTexture(3), nullptr);
    EXPECT_EQ(leaf->GetStageTexture(5), nullptr);

    // its own textures are held by it, on a stage or not, and live as long as it does
    EXPECT_EQ(leaf->GetLocalTextures().GetCount(), 3);
    cTexture* spare = Texture("GAME/Leaf/spare");
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->GetFormat(), TEXTUREFORMAT_A8);
    EXPECT_EQ(spare->GetKind(), TEXTUREKIND_TEMPORARY);
    EXPECT_EQ(spare->GetWidth(), 16);
    EXPECT_EQ(manager->AllocateMaterial(nullptr, 0, leaf), leaf); // something holds the material
    manager->DestroyUnused();
    EXPECT_EQ(Texture("GAME/Leaf/skin"), skin);
    EXPECT_EQ(Texture("GAME/Leaf/spare"), spare);
    EXPECT_EQ(Texture("leafshared"), nullptr); // nobody holds that one

    // a command cannot take them from it
    Lines();
    Run("DestroyTexture GAME/Leaf/skin");
    EXPECT_EQ(Texture("GAME/Leaf/skin"), skin);
    EXPECT_EQ(Matching(Lines(), "Cannot destroy texture 'GAME/Leaf/skin'.").size(), 1u);
    Run("DestroyAllTextures");
    EXPECT_EQ(Texture("GAME/Leaf/skin"), skin);
    EXPECT_EQ(leaf->GetStageTexture(0), skin);

    // they die with the material
    manager->ReleaseMaterial(leaf, nullptr, 0);
    EXPECT_TRUE(manager->DestroyMaterial("GAME/Leaf", false));
    EXPECT_EQ(Texture("GAME/Leaf/skin"), nullptr);
    EXPECT_EQ(Texture("GAME/Leaf/veins"), nullptr);
    EXPECT_EQ(manager->FindChild("GAME/Leaf/skin"), nullptr);
}

TEST_F(MaterialScriptsTest, ScriptThatRenamesItsMaterialKeepsTheListInOrder)
{
    WriteFile("Data/Materials/GAME/Odd.vsc", "sp \"Name\" \"AAA/First\"\r\n");
    EXPECT_EQ(manager->GetMaterial("GAME/Odd", true), nullptr); // it answers to its new name only
    cMaterial* renamed = Material("AAA/First");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(MaterialNames().front(), "AAA/First");
    std::vector<std::string> names = MaterialNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names)
        EXPECT_NE(Material(name), nullptr) << name;
    EXPECT_TRUE(manager->DestroyMaterial("AAA/First", false));
    EXPECT_EQ(manager->GetMaterials().GetCount(), 32);
    EXPECT_EQ(manager->FindChild("AAA/First"), nullptr);
}

TEST_F(MaterialScriptsTest, ScriptThatDestroysItsOwnMaterialLeavesNothingBehind)
{
    WriteFile("Data/Materials/GAME/Evil.vsc",
              "../DestroyMaterial GAME/Evil\r\nsp \"Name\" \"GAME/Worse\"\r\n");
    EXPECT_EQ(manager->GetMaterial("GAME/Evil", true), nullptr);
    EXPECT_EQ(Material("GAME/Evil"), nullptr);
    EXPECT_EQ(Material("GAME/Worse"), nullptr);
    EXPECT_EQ(manager->GetMaterials().GetCount(), 32); // the built-in set only
    EXPECT_EQ(manager->FindChild("GAME/Evil"), nullptr);
}

TEST_F(MaterialScriptsTest, OnlyAMaterialsOwnScriptMakesItsLocalTextures)
{
    // typed at the console, a name below a built-in is a texture of its own, not one the material holds
    Run("CreateTexture SYSTEM/default/foo 16");
    cTexture* foo = Texture("SYSTEM/default/foo");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(Material("SYSTEM/default")->GetLocalTextures().GetCount(), 0);
    EXPECT_EQ(foo->GetMaterialAllocations().GetCount(), 0);
    Lines();
    Run("DestroyTexture SYSTEM/default/foo");
    EXPECT_EQ(Texture("SYSTEM/default/foo"), nullptr);
    EXPECT_TRUE(Lines().empty());

    // a script run for another material does not adopt it either
    WriteFile("Data/Materials/GAME/Near.vsc",
              "../CreateTexture SYSTEM/default/bar 16\r\n../CreateTexture GAME/Near/own 16\r\n");
    cMaterial* near = manager->GetMaterial("GAME/Near", true);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(Material("SYSTEM/default")->GetLocalTextures().GetCount(), 0);
    EXPECT_EQ(near->GetLocalTextures().GetCount(), 1);
}

TEST_F(MaterialScriptsTest, TextureMadeAgainStaysPreparedOnItsStage)
{
    WriteFile("Data/Materials/GAME/Again.vsc", "../CreateTexture GAME/Again/skin 16 argb32 normal\r\n"
                                               "AssignLocalToStage skin 0\r\n"
                                               "../CreateTexture GAME/Again/skin 32 argb32 normal\r\n");
    cMaterial* again = manager->GetMaterial("GAME/Again", true);
    ASSERT_NE(again, nullptr);
    cTexture* skin = again->GetStageTexture(0);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(Texture("GAME/Again/skin"), skin);
    EXPECT_EQ(skin->GetWidth(), 32);
    EXPECT_TRUE(skin->IsPrepared());
    ASSERT_NE(skin->GetD3DTexture(), nullptr);
    D3DSURFACE_DESC desc = {};
    skin->GetD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(skin->GetMaterialAllocations().GetCount(), 2); // its own, and stage 0
    EXPECT_EQ(again->GetLocalTextures().GetCount(), 1);
}

TEST_F(MaterialScriptsTest, CommandsReadTheirArgumentsAsScriptsWriteThem)
{
    // the size is truncated and made square; the defaults are argb32, mipmapped, no channel planes
    Run("CreateTexture bark 100.9");
    cTexture* bark = Texture("bark");
    ASSERT_NE(bark, nullptr);
    EXPECT_EQ(bark->GetWidth(), 100);
    EXPECT_EQ(bark->GetHeight(), 100);
    EXPECT_EQ(bark->GetFormat(), TEXTUREFORMAT_A8R8G8B8);
    EXPECT_EQ(bark->GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_FALSE(bark->HasChannelData());
    EXPECT_FALSE(bark->IsManaged());
    EXPECT_EQ(bark->GetParent(), manager);

    // the same name again takes the new size, kind and planes
    Run("CreateTexture bark 64 argb32 normal 1");
    EXPECT_EQ(Texture("bark"), bark);
    EXPECT_EQ(bark->GetWidth(), 64);
    EXPECT_EQ(bark->GetKind(), TEXTUREKIND_NORMAL);
    EXPECT_TRUE(bark->HasChannelData());

    // the colour is hexadecimal; channel words and values
    Run("ClearTexture bark 80FF0000");
    EXPECT_FLOAT_EQ(bark->GetChannelData()[0][0], 0.5f);
    EXPECT_FLOAT_EQ(bark->GetChannelData()[1][0], 255.0f / 256.0f);
    Run("ClearChannel bark g 0.25");
    EXPECT_FLOAT_EQ(bark->GetChannelData()[2][5], 0.25f);

    Run("CreateTexture moss 32 argb32 normal 1");
    Run("ClearTexture moss FF0000FF");
    Run("ClearChannel bark r 0");
    Run("CopyChannel bark r moss b");
    EXPECT_FLOAT_EQ(bark->GetChannelData()[1][0], 0.0f); // sizes differ, no resampling
    Run("CopyChannel bark r moss b point");
    EXPECT_FLOAT_EQ(bark->GetChannelData()[1][0], 255.0f / 256.0f);
    Run("ClearChannel moss b 0");
    Run("CopyTexture bark moss point");
    EXPECT_FLOAT_EQ(bark->GetChannelData()[3][0], 0.0f);
    EXPECT_FLOAT_EQ(bark->GetChannelData()[0][0], 1.0f - 1.0f / 256.0f);

    // missing textures: a warning for each, the destination first, and nothing else
    Lines();
    Run("CopyTexture nowhere nothing");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "ResourceManager[RESOURCEMANAGER]: Warning: 'Texture 'nowhere' not found. ",
                           "ResourceManager[RESOURCEMANAGER]: Warning: 'Texture 'nothing' not found. "}));
    Run("ClearChannel nothing a 1");
    Run("ClearTexture nothing");
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Texture("nothing"), nullptr);

    // a file by name, not managed; a name the disk lacks still gives the texture, empty
    WriteVtx("Data/Textures/Stones.vtx", 4, 4, 0xFF808080u);
    Run("LoadTexture Stones normal 1");
    ASSERT_NE(Texture("Stones"), nullptr);
    EXPECT_EQ(Texture("Stones")->GetKind(), TEXTUREKIND_NORMAL);
    EXPECT_TRUE(Texture("Stones")->HasChannelData());
    EXPECT_FALSE(Texture("Stones")->IsManaged());

    // materials by command
    Run("CreateMaterial GAME/Moss");
    ASSERT_NE(Material("GAME/Moss"), nullptr);
    EXPECT_TRUE(Material("GAME/Moss")->IsManaged());
    Run("DestroyMaterial GAME/Moss");
    EXPECT_EQ(Material("GAME/Moss"), nullptr);
    Run("LoadMaterial GAME/Missing");
    EXPECT_EQ(Matching(Lines(), "Material 'GAME/Missing' not found.").size(), 1u);
    Run("DestroyTexture bark");
    EXPECT_EQ(Texture("bark"), nullptr);
}

TEST_F(MaterialScriptsTest, BadWordsAndSizesDoNoHarm)
{
    // words that name nothing reach the texture as -1, which it survives
    Run("CreateTexture odd 16 rgb565 sideways 1");
    ASSERT_NE(Texture("odd"), nullptr);
    Run("CreateTexture fine 16 argb32 normal 1");
    Run("ClearChannel fine q 0.5");
    Run("CopyChannel fine q odd z bogus");
    Run("CopyTexture fine odd 3");

    // sizes the device cannot take are refused before anything is made
    Lines();
    for (const char* size : {"0", "-5", "100000", "1e30", "nan"})
    {
        Run(std::string("CreateTexture huge ") + size + " argb32 normal 1");
        EXPECT_EQ(Texture("huge"), nullptr) << size;
    }
    EXPECT_EQ(Matching(Lines(), "Cannot create texture 'huge'.").size(), 5u);
    Run("CreateTexture edge 4096 a8 temporary 0");
    ASSERT_NE(Texture("edge"), nullptr);
    EXPECT_EQ(Texture("edge")->GetWidth(), 4096);
}

TEST_F(MaterialScriptsTest, CommandsAndWordsAreRegisteredOnceForTheType)
{
    EXPECT_TRUE(interpreter->IsTypeRegistered("RESOURCEMANAGER"));
    const std::pair<const char*, int> words[] = {
        {"a8", 1},  {"argb32", 3}, {"normal", 0}, {"mipmapped", 1}, {"temporary", 5},
        {"a", 0},   {"r", 1},      {"g", 2},      {"b", 3},         {"c", 4},
        {"all", 5}, {"off", 0},    {"point", 1},  {"linear", 2},
    };
    for (const auto& [word, value] : words)
        EXPECT_EQ(interpreter->FindConstant(manager, word), value) << word;
    EXPECT_EQ(interpreter->FindConstant(manager, "dynamic"), -1);
    const int commands = interpreter->GetCommands().GetCount();

    // a manager made again after a display reset registers nothing twice
    renderer.reset();
    StartRenderer();
    EXPECT_EQ(interpreter->GetCommands().GetCount(), commands);
    EXPECT_TRUE(Matching(Lines(), "Cannot add").empty());
}
