// The built-in "SYSTEM/" set after a device set-up: the 32 looks with their states, the sphere-mapped
// reflection stage that only larger screens get, and the brand logos.
#include "ResourceFixture.h"

#include "core/cOstra.h"
#include "render/cModel.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace
{

// every setting of a look that differs from a new material, as "STATE=value" words
const std::pair<const char*, const char*> kLooks[] = {
    {"SYSTEM/default", ""},
    {"SYSTEM/blended", "ZW=0 AB=1"},
    {"SYSTEM/blendedgui", "ZW=0 AB=1 UNBATCHED"},
    {"SYSTEM/blendedguiwrap", "ZW=0 AB=1 WRAP UNBATCHED"},
    {"SYSTEM/a_blended", "ZW=0 AB=1"},
    {"SYSTEM/xblended", "ZW=0 AB=1"},
    {"SYSTEM/xblendedlighted", "L=1 ZW=0 AB=1 DIF=FFFFFFFF OP0=5"},
    {"SYSTEM/b_creek_01", "L=1 ZW=0 AB=1 WRAP DIF=FFFFFFFF OP0=5"},
    {"SYSTEM/yblended", "AB=1 REF=64"},
    {"SYSTEM/yblendednormal", "ZW=0 AB=1"},
    {"SYSTEM/zblended", "Z=0 ZW=0 AB=1"},
    {"SYSTEM/yblendednotexture", "L=1 ZW=0 AB=1 TF=80FFFFFF DIF=FFFFFFFF AMB=FF101010 OP0=6 AARG2=3"},
    {"SYSTEM/xadditive", "ZW=0 AB=1 DEST=2 TWOSIDED"},
    {"SYSTEM/zadditive", "ZW=0 AB=1 DEST=2 TWOSIDED"},
    {"SYSTEM/lighted", "L=1 DIF=FFFFFFFF AMB=FF303030 OP0=5"},
    {"SYSTEM/lightedwrap", "L=1 WRAP DIF=FFFFFFFF AMB=FF303030 OP0=5"},
    {"SYSTEM/a_conveyor_01", "L=1 WRAP DIF=FFFFFFFF AMB=FF303030 OP0=5"},
    {"SYSTEM/lightedbright", "L=1 DIF=FFFFFFFF POW=50 OP0=5"},
    {"SYSTEM/lightedbright_red", "L=1 DIF=FFFFFFFF EMI=FF040100 POW=50 OP0=5"},
    {"SYSTEM/blendedlighted", "L=1 AB=1 REF=64 DIF=FFFFFFFF TWOSIDED OP0=5"},
    {"SYSTEM/blendedlightedbright", "L=1 AB=1 REF=64 DIF=FFFFFFFF AMB=FF202020 POW=50 TWOSIDED OP0=6"},
    {"SYSTEM/a_metal_01", "L=1 TF=B0FFFFFF DIF=FFFFFFFF R=glass_reflection_01 ROP=7 RAOP=2"},
    {"SYSTEM/a_metal_02",
     "L=1 TF=B0FFFFFF DIF=FFFFFFFF SPE=FF101010 OP0=5 R=glass_reflection_02 ROP=14 RAOP=14"},
    {"SYSTEM/a_plastic_01", "L=1 TF=D0FFFFFF DIF=FFFFFFFF OP0=5 R=glass_reflection_02 ROP=14 RAOP=14"},
    {"SYSTEM/a_metal_03", "L=1 TF=80FFFFFF DIF=FFFFFFFF AMB=FF606060 SPE=FF202020 POW=50 OP0=5 "
                          "R=glass_reflection_01 ROP=6 RAOP=14"},
    {"SYSTEM/b_metal_03", "L=1 AB=1 TF=80FFFFFF DIF=FFFFFFFF AMB=FF606060 SPE=FF202020 POW=50 TWOSIDED OP0=5 "
                          "R=glass_reflection_01 ROP=6 RAOP=2"},
    {"SYSTEM/z_metal_03", "L=1 AB=1 TF=80FFFFFF DIF=FFFFFFFF AMB=FF606060 SPE=FF202020 POW=50 TWOSIDED OP0=5 "
                          "R=glass_reflection_01 ROP=6 RAOP=2"},
    {"SYSTEM/a_glass_01",
     "L=1 TF=80FFFFFF DIF=FFFFFFFF SPE=FF202020 POW=50 OP0=5 R=glass_reflection_02 ROP=5 RAOP=14"},
    {"SYSTEM/a_glass_02", "L=1 ZW=0 AB=1 TF=80FFFFFF DIF=FFFFFFFF SPE=FF202020 POW=50 TWOSIDED OP0=5 "
                          "R=glass_reflection_02 ROP=5 RAOP=14"},
    {"SYSTEM/x_glass_01", "L=1 ZW=0 AB=1 DIF=FFFFFFFF SPE=FF202020 POW=50 TWOSIDED OP0=5 "
                          "R=glass_reflection_02 ROP=5 RAOP=4 RAARG1=0"},
    {"SYSTEM/blendedlightedbright_red", "L=1 AB=1 REF=64 DIF=FFFFFFFF EMI=FF040100 POW=50 TWOSIDED OP0=5"},
    {"SYSTEM/blendedlightedambient", "L=1 AB=1 REF=64 DIF=FF020202 AMB=FF909090 TWOSIDED OP0=5"},
};

// Holds the expected values for one look. The defaults are those of a look with no words, as in
// the "SYSTEM/default" row, so changing one here changes what is expected of each row that doesn't
// name it.
struct cLook
{
    // srcBlend, alphaFunc, alphaTest and filter have no word in Parse, so all 32 looks are held to
    // the values given here. A look that needs another value for one of them needs a new word
    // first.
    uint32_t lighting = 0, zEnable = 1, zWrite = 1, blend = 0, srcBlend = 5, destBlend = 6, alphaFunc = 7,
             alphaRef = 1, alphaTest = 1, filter = 2, textureFactor = 0xFFFFFFFFu, address = 3;
    uint32_t diffuse = 0xFF808080u, ambient = 0xFF404040u, emissive = 0, specular = 0;
    float power = 100.0f;
    bool twoSided = false, unbatched = false;
    uint32_t colorOp0 = 4, alphaArg2_0 = 2;
    // Empty means the look has no reflection. The three fields below are then not compared at all,
    // so ROP, RAOP or RAARG1 in a row without R has no effect.
    std::string reflection;
    uint32_t reflectionOp = 0, reflectionAlphaOp = 0, reflectionAlphaArg1 = 1;
};

// Starts from the defaults and overwrites one field per word, so the order of the words is free
// and a repeated word takes its last value. An empty string gives the defaults unchanged.
cLook Parse(const std::string& words)
{
    cLook look;
    std::istringstream in(words);
    std::string word;
    while (in >> word)
    {
        // Only the first '=' splits the word. In rows built from two literals the space at the end
        // of the first one matters: without it "OP0=5R=glass_reflection_01" would be one word,
        // read as OP0 with value 5, and the reflection would be lost without a failure.
        size_t eq = word.find('=');
        std::string key = word.substr(0, eq);
        // A flag such as WRAP has no '=' and gets an empty value. The test for npos is needed
        // because npos + 1 wraps to 0, and substr(0) would return the whole word as its own value.
        std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        // Each value is read in both bases and the branch below picks one: colours take the
        // hexadecimal reading, the rest the decimal one. REF=64 must give 64, not 100, while
        // TF=80FFFFFF read as decimal would stop at 80. Text such as a texture name reads as 0,
        // which its branch ignores.
        uint32_t hex = uint32_t(std::strtoul(value.c_str(), nullptr, 16));
        uint32_t dec = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        // A key that matches no branch fails the test but doesn't stop the parsing, so a misspelt
        // setting is reported along with the mismatches it causes.
        if (key == "L")
            look.lighting = dec;
        else if (key == "Z")
            look.zEnable = dec;
        else if (key == "ZW")
            look.zWrite = dec;
        else if (key == "AB")
            look.blend = dec;
        else if (key == "REF")
            look.alphaRef = dec;
        else if (key == "DEST")
            look.destBlend = dec;
        else if (key == "TF")
            look.textureFactor = hex;
        else if (key == "WRAP")
            look.address = 1;
        else if (key == "DIF")
            look.diffuse = hex;
        else if (key == "AMB")
            look.ambient = hex;
        else if (key == "EMI")
            look.emissive = hex;
        else if (key == "SPE")
            look.specular = hex;
        else if (key == "POW")
            look.power = float(dec);
        else if (key == "TWOSIDED")
            look.twoSided = true;
        else if (key == "UNBATCHED")
            look.unbatched = true;
        else if (key == "OP0")
            look.colorOp0 = dec;
        else if (key == "AARG2")
            look.alphaArg2_0 = dec;
        else if (key == "R")
            look.reflection = value;
        else if (key == "ROP")
            look.reflectionOp = dec;
        else if (key == "RAOP")
            look.reflectionAlphaOp = dec;
        else if (key == "RAARG1")
            look.reflectionAlphaArg1 = dec;
        else
            ADD_FAILURE() << "unknown setting " << key;
    }
    return look;
}

// Checks a stage that a look leaves untouched. The checks don't abort, so one run shows each field
// that is off, and `where` tells which stage it was.
void ExpectDefaultStage(const TextureStage& stage, const std::string& where)
{
    EXPECT_EQ(stage.colorOp, 4u) << where;
    EXPECT_EQ(stage.colorArg1, 0u) << where;
    EXPECT_EQ(stage.colorArg2, 2u) << where;
    EXPECT_EQ(stage.alphaOp, 4u) << where;
    EXPECT_EQ(stage.alphaArg1, 0u) << where;
    EXPECT_EQ(stage.alphaArg2, 2u) << where;
    // Zero whatever the stage, although Direct3D itself starts each stage with its own index here.
    EXPECT_EQ(stage.texCoordIndex, 0u) << where;
    EXPECT_EQ(stage.textureTransformFlags, 0u) << where;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class BuiltinsTest : public ResourceTest
{
};

} // namespace

TEST_F(BuiltinsTest, DeviceSetUpMakesTheThirtyTwoLooksWithTheirStates)
{
    // Both pictures have to exist before StartRenderer, because the looks and their reflection
    // textures are made during the set-up. The 4 by 4 size comes back in the width check further
    // down.
    WriteVtx("Data/Textures/glass_reflection_01.vtx", 4, 4, 0xFF112233u);
    WriteVtx("Data/Textures/glass_reflection_02.vtx", 4, 4, 0xFF445566u);
    StartRenderer();
    ASSERT_TRUE(manager->IsInitialised());

    // name order, as the frame draws them
    // clang-format off
    const std::vector<std::string> sorted = {
        "SYSTEM/a_blended", "SYSTEM/a_conveyor_01", "SYSTEM/a_glass_01", "SYSTEM/a_glass_02", "SYSTEM/a_metal_01",
        "SYSTEM/a_metal_02", "SYSTEM/a_metal_03", "SYSTEM/a_plastic_01", "SYSTEM/b_creek_01", "SYSTEM/b_metal_03",
        "SYSTEM/blended", "SYSTEM/blendedgui", "SYSTEM/blendedguiwrap", "SYSTEM/blendedlighted",
        "SYSTEM/blendedlightedambient", "SYSTEM/blendedlightedbright", "SYSTEM/blendedlightedbright_red",
        "SYSTEM/default", "SYSTEM/lighted", "SYSTEM/lightedbright", "SYSTEM/lightedbright_red", "SYSTEM/lightedwrap",
        "SYSTEM/x_glass_01", "SYSTEM/xadditive", "SYSTEM/xblended", "SYSTEM/xblendedlighted", "SYSTEM/yblended",
        "SYSTEM/yblendednormal", "SYSTEM/yblendednotexture", "SYSTEM/z_metal_03", "SYSTEM/zadditive",
        "SYSTEM/zblended"};
    // clang-format on
    EXPECT_EQ(MaterialNames(), sorted);

    // Goes by name, so the order of kLooks doesn't matter. A new look belongs in both lists: the
    // name comparison above finds a missing or surplus look, but only a row in kLooks gets its
    // states checked.
    for (const auto& [name, settings] : kLooks)
    {
        SCOPED_TRACE(name);
        cMaterial* material = Material(name);
        // Stops the whole test, not just this look, since the pointer is used right below.
        ASSERT_NE(material, nullptr);
        cLook look = Parse(settings);
        EXPECT_TRUE(material->IsManaged());
        // Nothing holds the look after the set-up, so the DestroyUnused check at the end really
        // runs on unused materials.
        EXPECT_EQ(material->GetAllocations().GetCount(), 0);
        EXPECT_EQ(material->GetParent(), manager);
        EXPECT_EQ(manager->FindChild(name), material);
        const RenderStateBlock& s = material->GetRenderStates();
        EXPECT_EQ(s.lighting, look.lighting);
        EXPECT_EQ(s.zEnable, look.zEnable);
        EXPECT_EQ(s.zWriteEnable, look.zWrite);
        EXPECT_EQ(s.alphaBlendEnable, look.blend);
        EXPECT_EQ(s.srcBlend, look.srcBlend);
        EXPECT_EQ(s.destBlend, look.destBlend);
        EXPECT_EQ(s.alphaFunc, look.alphaFunc);
        EXPECT_EQ(s.alphaRef, look.alphaRef);
        EXPECT_EQ(s.alphaTestEnable, look.alphaTest);
        EXPECT_EQ(s.magFilter, look.filter);
        EXPECT_EQ(s.minFilter, look.filter);
        EXPECT_EQ(s.mipFilter, look.filter);
        EXPECT_EQ(s.textureFactor, look.textureFactor);
        EXPECT_EQ(s.addressU, look.address);
        EXPECT_EQ(s.addressV, look.address);
        MaterialColours c = material->GetColours();
        EXPECT_EQ(c.diffuse, look.diffuse);
        EXPECT_EQ(c.ambient, look.ambient);
        EXPECT_EQ(c.emissive, look.emissive);
        EXPECT_EQ(c.specular, look.specular);
        // An exact comparison works for these floats because the powers are whole numbers, 50 or
        // 100.
        EXPECT_EQ(c.power, look.power);
        EXPECT_EQ(material->IsTwoSided(), look.twoSided);
        EXPECT_EQ(material->IsUnbatched(), look.unbatched);

        const TextureStage& stage0 = material->GetStage(0);
        // ExpectDefaultStage can't be used for stage 0, as the colour operation and the second
        // alpha argument vary by look: "SYSTEM/yblendednotexture" expects 6 and 3 where the
        // defaults are 4 and 2.
        EXPECT_EQ(stage0.colorOp, look.colorOp0);
        EXPECT_EQ(stage0.colorArg1, 0u);
        EXPECT_EQ(stage0.colorArg2, 2u);
        EXPECT_EQ(stage0.alphaOp, 4u);
        EXPECT_EQ(stage0.alphaArg1, 0u);
        EXPECT_EQ(stage0.alphaArg2, look.alphaArg2_0);
        EXPECT_EQ(stage0.texCoordIndex, 0u);
        EXPECT_EQ(material->GetStageTexture(0), nullptr);

        // 23 rows name no reflection and must have a default stage 1; the other 9 take the branch
        // below.
        if (look.reflection.empty())
        {
            ExpectDefaultStage(material->GetStage(1), "stage 1");
            EXPECT_EQ(material->GetStageTexture(1), nullptr);
        }
        else
        {
            const TextureStage& stage1 = material->GetStage(1);
            // Sphere mapping makes Direct3D generate the coordinates from the normals, so the mesh
            // needs no texture coordinates for the reflection.
            EXPECT_EQ(stage1.texCoordIndex, uint32_t(D3DTSS_TCI_SPHEREMAP));
            EXPECT_EQ(stage1.colorOp, look.reflectionOp);
            // The first argument is the result of stage 0, so the reflection is combined with the
            // look's own colour. A default stage has 0 here.
            EXPECT_EQ(stage1.colorArg1, uint32_t(D3DTA_CURRENT));
            EXPECT_EQ(stage1.colorArg2, 2u);
            EXPECT_EQ(stage1.alphaOp, look.reflectionAlphaOp);
            EXPECT_EQ(stage1.alphaArg1, look.reflectionAlphaArg1);
            EXPECT_EQ(stage1.alphaArg2, 2u);
            cTexture* texture = material->GetStageTexture(1);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(std::string(texture->GetName().CStr()), look.reflection);
            EXPECT_TRUE(texture->IsPrepared());
        }
        for (int i = 2; i < cMaterial::kStageCount; i++)
        {
            ExpectDefaultStage(material->GetStage(i), "stage " + std::to_string(i));
            EXPECT_EQ(material->GetStageTexture(i), nullptr);
        }
    }

    // each reflection texture loaded once, managed, and held by the materials that show it
    cTexture* first = Texture("glass_reflection_01");
    cTexture* second = Texture("glass_reflection_02");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsManaged());
    EXPECT_EQ(first->GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_EQ(first->GetWidth(), 4);
    // Four rows name glass_reflection_01 and five name glass_reflection_02, one allocation for
    // each material. A row that gains, loses or switches its reflection changes these counts.
    EXPECT_EQ(first->GetMaterialAllocations().GetCount(), 4);
    EXPECT_EQ(second->GetMaterialAllocations().GetCount(), 5);

    // a second call changes nothing
    cMaterial* before = Material("SYSTEM/default");
    // Takes the log lines of the set-up and drops them, so that the check below sees only what the
    // second call writes.
    Lines();
    manager->CreateBuiltins();
    EXPECT_EQ(MaterialNames(), sorted);
    // Comparing pointers shows that the material is still the same object, which the equal names
    // alone would not.
    EXPECT_EQ(Material("SYSTEM/default"), before);
    EXPECT_TRUE(Lines().empty());

    // the built-in set outlives every world load, used or not, and so do the reflections it shows
    manager->DestroyUnused();
    EXPECT_EQ(MaterialNames(), sorted);
    EXPECT_EQ(Texture("glass_reflection_01"), first);
    EXPECT_EQ(Texture("glass_reflection_02"), second);
}

// The width alone decides, with the limit between 960 and 961: 960 by 720 gets no reflections,
// while 961 by 600 does, although it is less high. With no size set the reflections are on.
TEST_F(BuiltinsTest, ReflectionsOnlyAboveNineHundredSixtyColumns)
{
    struct Case
    {
        const char* config; // the application's screensize, or none
        bool reflections;
    };
    const Case cases[] = {{"screensize 800 600", false},
                          {"screensize 960 720", false},
                          {"screensize 961 600", true},
                          {"screensize 1024 768", true},
                          {nullptr, true}};
    const char* const metals[] = {"SYSTEM/a_metal_01", "SYSTEM/a_metal_02", "SYSTEM/a_plastic_01",
                                  "SYSTEM/a_metal_03", "SYSTEM/b_metal_03", "SYSTEM/z_metal_03",
                                  "SYSTEM/a_glass_01", "SYSTEM/a_glass_02", "SYSTEM/x_glass_01"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.config ? c.config : "no screen size");
        // Each round needs a new renderer, because the choice is made while the device is set up.
        renderer.reset();
        cOstra application;
        if (c.config)
        {
            // The commands must be registered before the interpreter can run one, and the size
            // must be set before StartRenderer makes the looks.
            application.RegisterCommands();
            interpreter->Execute(&application, c.config);
        }
        StartRenderer();
        int shown = 0;
        for (const char* name : metals)
        {
            cMaterial* material = Material(name);
            ASSERT_NE(material, nullptr);
            // Adds 1 for each look with a texture on stage 1. The total must be 9 or 0, so a set
            // with only some reflections fails.
            shown += material->GetStageTexture(1) != nullptr;
            EXPECT_EQ(material->GetStage(1).texCoordIndex == uint32_t(D3DTSS_TCI_SPHEREMAP), c.reflections);
        }
        EXPECT_EQ(shown, c.reflections ? 9 : 0);
        // On a small screen the textures must not exist at all, not merely be left off the
        // materials.
        EXPECT_EQ(Texture("glass_reflection_01") != nullptr, c.reflections);
        EXPECT_EQ(Texture("glass_reflection_02") != nullptr, c.reflections);
        // The application lives only for this round, so the renderer is destroyed here, ahead of
        // it.
        renderer.reset();
    }
}

TEST_F(BuiltinsTest, BrandLogosComeFromTheWorkingFolderAndOutliveWorldLoads)
{
    // Only pictures 1 and 3 are written; the gap in the middle shows that a missing one doesn't
    // end the loading.
    WriteBmp("branding/splash1.jpg", 300, 200);
    WriteBmp("branding/splash3.jpg", 8, 8);
    StartRenderer();
    // Kept in a variable because reading the lines also empties the log, and three checks need
    // them.
    std::vector<std::string> lines = Lines();
    // Three messages for two pictures: the line is written for the missing logo too, so it is no
    // sign that a logo was loaded.
    EXPECT_EQ(Matching(lines, "Loading brand logo").size(), 3u);
    EXPECT_EQ(Matching(lines, "ResourceManager[RESOURCEMANAGER]: Loading brand logo 2.").size(), 1u);
    ASSERT_FALSE(Matching(lines, "ResourceManager[RESOURCEMANAGER]: Initialized.").empty());

    cTexture* first = Texture("brandlogo1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Texture("brandlogo2"), nullptr); // its picture is missing; the others still load
    ASSERT_NE(Texture("brandlogo3"), nullptr);
    EXPECT_EQ(first->GetImageWidth(), 300);
    // The texture is wider than its picture, 1024 against 300, so code that needs the picture's
    // own size has to use GetImageWidth.
    EXPECT_EQ(first->GetWidth(), 1024);
    // Unlike the reflection textures the logos are not managed, yet they must survive
    // DestroyUnused below.
    EXPECT_FALSE(first->IsManaged());
    // filed with the textures, not among the manager's children
    EXPECT_EQ(manager->FindChild("brandlogo1"), nullptr);
    EXPECT_EQ(manager->FindChild("brandlogo3"), nullptr);

    // the menus show them after every world load
    manager->DestroyUnused();
    // The second call stands for a further world load: surviving once is not enough.
    manager->DestroyUnused();
    EXPECT_EQ(Texture("brandlogo1"), first);
    EXPECT_NE(Texture("brandlogo3"), nullptr);
}
