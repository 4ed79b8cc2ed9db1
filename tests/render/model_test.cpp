// Models: vertex formats and storage, slots, colour fades, the transform step, and the materials and
// textures they hold through the resource manager's allocation entries.
#include "LogCapture.h"
#include "PendingQuad.h"

#include "core/cInterpreter.h"
#include "render/cBody.h"
#include "render/cMaterial.h"
#include "render/cModel.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

#include <cstring>
#include <functional>
#include <memory>

namespace
{

class BuildCounter : public cModel
{
public:
    void Build() override
    {
        builds++;
        cModel::Build();
    }
    int builds = 0;
};

TEST(Model, VertexFormatsAndStorage)
{
    struct Format
    {
        int format;
        uint32_t fvf;
        int stride;
    } formats[] = {{0, 0x042, 16}, {1, 0x142, 24}, {2, 0x112, 0}, {3, 0x052, 0},
                   {4, 0x152, 36}, {5, 0x212, 0},  {6, 0x242, 0}, {7, 0x252, 0}};
    for (const Format& f : formats)
    {
        EXPECT_EQ(cModel::GetFVF(f.format), f.fvf) << f.format;
        EXPECT_EQ(cModel::GetStride(f.format), f.stride) << f.format;
        cModel model;
        model.SetVertexFormat(f.format);
        model.ResizeVertices(10);
        EXPECT_EQ(model.GetAllocatedVertexBytes(), f.stride * 10) << f.format; // no stride, no storage
        EXPECT_EQ(model.GetVertexData() != nullptr, f.stride > 0) << f.format;
    }
    EXPECT_EQ(cModel::GetD3DIndexFormat(0), uint32_t(D3DFMT_INDEX16));
    EXPECT_EQ(cModel::GetD3DIndexFormat(1), uint32_t(D3DFMT_INDEX32));

    cModel model;
    model.SetVertexFormat(1);
    model.ResizeVertices(4);
    for (int i = 0; i < 96; i++)
        model.GetVertexData()[i] = uint8_t(i);
    model.SetVertexCount(4, false);
    EXPECT_EQ(model.GetVertexCount(), 4);
    uint8_t* before = model.GetVertexData();
    model.ResizeVertices(4);       // the same size: nothing happens
    model.SetVertexCount(3, true); // small enough: no reallocation
    EXPECT_EQ(model.GetVertexData(), before);
    model.SetVertexCount(9, false); // without grow the count stops at the storage
    EXPECT_EQ(model.GetVertexCount(), 4);
    model.ResizeVertices(2); // smaller: the leading bytes stay, the used count follows
    EXPECT_EQ(model.GetVertexCount(), 2);
    for (int i = 0; i < 48; i++)
        ASSERT_EQ(model.GetVertexData()[i], uint8_t(i));
    model.SetVertexCount(6, true);
    EXPECT_EQ(model.GetVertexCount(), 6);
    EXPECT_EQ(model.GetVertexData()[47], 47);
    model.ResizeVertices(0);
    EXPECT_EQ(model.GetVertexData(), nullptr);
    EXPECT_EQ(model.GetVertexCount(), 0);

    model.ResizeIndices(2, 6); // slot 2 creates slots 1 and 2
    EXPECT_EQ(model.GetSlotCount(), 3);
    model.SetIndexCount(2, 6, false);
    EXPECT_EQ(model.GetIndexCount(2), 6);
    EXPECT_EQ(model.GetAllocatedIndexBytes(2), 12);
    EXPECT_EQ(model.GetIndexCount(0), 0);
}

TEST(Model, SlotsAreMadeOnDemandAndFoundByName)
{
    cModel model;
    EXPECT_EQ(model.GetSlotCount(), 1);
    EXPECT_EQ(model.GetSlotName(5).GetLength(), 0);
    EXPECT_EQ(model.GetSlotCount(), 6);
    model.SetSlotName(3, "Petals");
    model.SetSlotName(4, "Petal");
    EXPECT_EQ(model.FindSlot("Petal"), 4);
    EXPECT_EQ(model.FindSlot("Petals"), 3);
    EXPECT_EQ(model.FindSlot(""), 0); // an empty name equals an empty text
    EXPECT_EQ(model.FindSlot("Stem"), -1);

    // a negative slot, as a script may give one, reads as empty and changes nothing
    model.SetSlotName(-1, "Leaf");
    model.ResizeIndices(-2, 6);
    model.SetSlotTexture(-1, nullptr, 0);
    model.SetSlotMaterial(-1, "GAME/leaf");
    EXPECT_EQ(model.GetSlotName(-1).GetLength(), 0);
    EXPECT_EQ(model.GetIndexData(-2), nullptr);
    EXPECT_EQ(model.GetSlotMaterial(-1), nullptr);
    EXPECT_EQ(model.GetSlotCount(), 6);

    model.ResizeIndices(1, 3);
    model.DestroyGeometry();
    EXPECT_EQ(model.GetSlotCount(), 0);
    EXPECT_EQ(model.FindSlot(""), -1);
    EXPECT_EQ(model.GetIndexCount(2), 0); // a fresh slot
    EXPECT_EQ(model.GetSlotCount(), 3);
    EXPECT_EQ(model.GetIndexData(2), nullptr);
}

TEST(Model, ColourFades)
{
    BuildCounter model;
    model.SetColor(0xFF808080u);
    model.Build();
    model.FadeTo(0, 1.0f); // to "nothing" means to transparent black
    EXPECT_EQ(model.GetFadeTarget(), 0x01000000u);
    model.Animate(0.5f);
    EXPECT_TRUE(model.IsDirty());
    model.Animate(0.6f);
    EXPECT_EQ(model.GetColor(), 0x01000000u);
    EXPECT_EQ(model.GetFadeDuration(), 0.0f);
    EXPECT_EQ(model.GetFadeTarget(), 0u);

    model.SetColor(0xFF000000u);
    model.FadeTo(0xFFFFFFFFu, 2.0f);
    model.Animate(0.5f);
    model.FadeTo(0xFFFFFFFFu, 3.0f); // longer than what is left: no change
    EXPECT_FLOAT_EQ(model.GetFadeElapsed(), 0.5f);
    model.FadeTo(0xFFFFFFFFu, 0.5f); // shorter: the fade ends within it
    EXPECT_FLOAT_EQ(model.GetFadeElapsed(), 1.5f);
    model.Animate(0.5f);
    EXPECT_EQ(model.GetColor(), 0xFFFFFFFFu);

    model.FadeTo(0xFF0000FFu, 1.0f);
    model.Animate(0.25f);
    model.SetColor(0xFF00FF00u); // cancels the fade
    model.Animate(1.0f);
    EXPECT_EQ(model.GetColor(), 0xFF00FF00u);
    EXPECT_EQ(model.GetFadeTarget(), 0u);

    // a fade without time reaches its colour at once instead of waiting for good
    model.FadeTo(0xFF123456u, 0.0f);
    EXPECT_EQ(model.GetColor(), 0xFF123456u);
    EXPECT_EQ(model.GetFadeTarget(), 0u);
}

TEST(Model, TransformStepBuildsOnceAndMarksOnlyVisibleModels)
{
    BuildCounter model;
    model.SetPosition(1, 0, 0);
    cMatrix4 parent;
    parent.m[13] = 5;
    model.SetDirty();
    model.UpdateTransform(parent, false);
    EXPECT_EQ(model.builds, 1);
    EXPECT_FLOAT_EQ(model.GetWorldMatrix().m[12], 1);
    EXPECT_FLOAT_EQ(model.GetWorldMatrix().m[13], 5);
    EXPECT_FALSE(model.IsDrawPending(0));
    model.EnsureSlots(2);
    model.UpdateTransform(parent, true);
    EXPECT_EQ(model.builds, 1); // not dirty any more
    EXPECT_TRUE(model.IsDrawPending(0));
    EXPECT_TRUE(model.IsDrawPending(1));

    model.ClearDrawPending(0);
    model.ClearDrawPending(1);
    model.SetVisible(false);
    model.SetDirty();
    parent.m[13] = 50;
    model.UpdateTransform(parent, true);
    EXPECT_FLOAT_EQ(model.GetWorldMatrix().m[13], 5); // stale
    EXPECT_EQ(model.builds, 1);
    EXPECT_FALSE(model.IsDrawPending(0));
}

TEST(Model, PendingGeometryIsWrittenOnceBeforeAReadOrAChangeOfItsStorage)
{
    const std::pair<const char*, std::function<void(cModel&)>> readers[] = {
        {"vertex data", [](cModel& m) { m.GetVertexData(); }},
        {"index data", [](cModel& m) { m.GetIndexData(0); }},
        {"vertex buffer", [](cModel& m) { m.GetVertexBuffer(); }},
        {"vertex lock", [](cModel& m) { m.LockVertices(); }},
        {"vertex unlock", [](cModel& m) { m.UnlockVertices(); }},
        {"index lock", [](cModel& m) { m.LockIndices(0); }},
        {"index unlock", [](cModel& m) { m.UnlockIndices(0); }},
        {"vertex count", [](cModel& m) { m.SetVertexCount(4, false); }},
        {"vertices resized", [](cModel& m) { m.ResizeVertices(8); }},
        {"index count", [](cModel& m) { m.SetIndexCount(0, 6, false); }},
        {"indices resized", [](cModel& m) { m.ResizeIndices(0, 12); }},
        {"vertex format", [](cModel& m) { m.SetVertexFormat(VERTEX_XYZ_DIFFUSE); }},
    };
    for (const auto& [what, read] : readers)
    {
        PendingQuad quad;
        quad.x = 3;
        quad.Build();
        EXPECT_TRUE(quad.IsGeometryPending()) << what;
        EXPECT_EQ(quad.writes, 0) << what;
        quad.x = 7; // after the build: not what its quad shows
        read(quad);
        EXPECT_EQ(quad.writes, 1) << what;
        EXPECT_FALSE(quad.IsGeometryPending()) << what;
        read(quad);
        EXPECT_EQ(reinterpret_cast<const VertexDiffuse*>(quad.GetVertexData())[1].x, 4.0f) << what;
        EXPECT_EQ(quad.writes, 1) << what;
    }

    // a build supersedes an unread one; geometry destroyed is not written
    PendingQuad quad;
    quad.Build();
    quad.x = 5;
    quad.Build();
    EXPECT_EQ(reinterpret_cast<const VertexDiffuse*>(quad.GetVertexData())[0].x, 5.0f);
    EXPECT_EQ(quad.writes, 1);
    quad.Build();
    quad.DestroyGeometry();
    EXPECT_FALSE(quad.IsGeometryPending());
    EXPECT_EQ(quad.writes, 1);
}

// a renderer with its device and resource manager, and managed materials filed with the manager
class ModelResourcesTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        resources = renderer->GetResourceManager();
        ASSERT_NE(resources, nullptr);
        fallback = resources->GetMaterial("SYSTEM/default", false); // built in
        leaf = File("GAME/leaf", true);
        loose = File("GAME/loose", false);
        Lines();
    }

    void TearDown() override
    {
        for (cMaterial* material : filed)
        {
            resources->RemoveChild(material);
            delete material;
        }
        renderer.reset();
        RenderTest::TearDown();
    }

    cMaterial* File(const char* materialName, bool managed)
    {
        if (managed) return resources->CreateMaterial(materialName); // the manager's to destroy
        cMaterial* material = new cMaterial;
        material->AttachTo(resources, materialName);
        material->SetManaged(managed);
        filed.push_back(material);
        return material;
    }

    static int Entries(cMaterial* material, cModel* model, int slot)
    {
        int n = 0;
        for (int i = 0; i < material->GetAllocations().GetCount(); i++)
            n += material->GetAllocations()[i] == MaterialAllocation{model, slot};
        return n;
    }

    std::unique_ptr<cRenderer> renderer;
    cResourceManager* resources = nullptr;
    std::vector<cMaterial*> filed;
    cMaterial* fallback = nullptr;
    cMaterial* leaf = nullptr;
    cMaterial* loose = nullptr; // not managed
};

TEST_F(ModelResourcesTest, MaterialsAreHeldThroughAllocationEntries)
{
    auto model = std::make_unique<cModel>();
    model->EnsureSlots(2);
    model->SetSlotMaterial(1, "GAME/leaf");
    EXPECT_EQ(model->GetSlotMaterial(1), leaf);
    EXPECT_EQ(Entries(leaf, model.get(), 1), 1);

    model->SetMaterial("GAME/nothing"); // unknown: every slot falls back
    EXPECT_EQ(model->GetSlotMaterial(0), fallback);
    EXPECT_EQ(model->GetSlotMaterial(1), fallback);
    EXPECT_EQ(Entries(leaf, model.get(), 1), 0);
    EXPECT_EQ(fallback->GetAllocations().GetCount(), 2);

    // without the fallback itself a slot keeps what it has
    resources->RemoveChild(fallback);
    model->SetSlotMaterial(0, "GAME/nothing");
    model->SetSlotMaterial(1, "SYSTEM/default");
    EXPECT_EQ(model->GetSlotMaterial(0), fallback);
    EXPECT_EQ(model->GetSlotMaterial(1), fallback);
    fallback->Attach(resources);

    model->SetNamedSlotMaterial("", "GAME/leaf"); // slot 0 bears the empty name
    EXPECT_EQ(model->GetSlotMaterial(0), leaf);

    // a material that is not managed is stored without an entry, and its release is reported
    Lines();
    model->AssignSlotMaterial(1, loose);
    EXPECT_EQ(loose->GetAllocations().GetCount(), 0);
    EXPECT_EQ(fallback->GetAllocations().GetCount(), 0);
    model->ReleaseSlotMaterial(1);
    EXPECT_EQ(model->GetSlotMaterial(1), nullptr);
    EXPECT_EQ(Matching(Lines(), "Cannot release material 'GAME/loose'. Not managed.").size(), 1u);

    // the model's end releases what it holds
    model.reset();
    EXPECT_EQ(leaf->GetAllocations().GetCount(), 0);
    EXPECT_TRUE(Matching(Lines(), "non-allocated").empty());
}

TEST_F(ModelResourcesTest, BodyMaterialPropertiesReadAndWriteTheFirstModel)
{
    cInterpreter interpreter;
    cBody body;
    cModel* model = new cModel;
    model->EnsureSlots(2);
    body.AddModel(model);
    cBody::RegisterMaterialProperties(&body);
    EXPECT_EQ(std::string(body.GetStringProperty("Material1").CStr()), "");
    interpreter.Execute(&body, "sp \"Material1\" \"GAME/leaf\"");
    EXPECT_EQ(model->GetSlotMaterial(1), leaf);
    EXPECT_EQ(std::string(body.GetStringProperty("Material1").CStr()), "GAME/leaf");
    EXPECT_NE(std::string(body.SaveScript("", false).CStr()).find("sp \"Material1\" \"GAME/leaf\"\r\n"),
              std::string::npos);
    body.DeleteModels();
    EXPECT_EQ(leaf->GetAllocations().GetCount(), 0);
    EXPECT_EQ(std::string(body.GetStringProperty("Material1").CStr()), ""); // no model: nothing to read
}

TEST_F(ModelResourcesTest, StageTexturesOfSlots)
{
    cTexture* made =
        resources->CreateTexture("made", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    cTexture* loaded = resources->GetTexture("Missing/pebbles", true); // a missing file still gives a texture
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsManaged());
    ASSERT_FALSE(made->IsManaged());
    Lines();

    auto model = std::make_unique<cModel>();
    model->EnsureSlots(2);
    model->SetTextureByName("Missing/pebbles", 1);
    EXPECT_EQ(model->GetSlotTexture(0, 1), loaded);
    EXPECT_EQ(model->GetSlotTexture(1, 1), loaded);
    EXPECT_EQ(loaded->GetModelAllocations().GetCount(), 2);
    model->SetSlotTexture(0, made, 1); // the loaded one is released, the made one has no entry
    EXPECT_EQ(loaded->GetModelAllocations().GetCount(), 1);
    EXPECT_EQ(made->GetModelAllocations().GetCount(), 0);
    model->SetSlotTexture(0, nullptr, 9); // no such stage
    EXPECT_EQ(model->GetSlotTexture(0, 9), nullptr);
    model->DestroyGeometry();
    EXPECT_EQ(loaded->GetModelAllocations().GetCount(), 0);
    // the made one was never allocated to the slot, so letting go of it asks the manager nothing
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ModelResourcesTest, HardwareModeKeepsGeometryInDeviceBuffers)
{
    cModel model;
    model.SetHardwareMode(true);
    model.SetVertexFormat(4);
    model.ResizeVertices(3);
    ASSERT_NE(model.GetVertexBuffer(), nullptr);
    EXPECT_EQ(model.GetVertexData(), nullptr);
    model.SetVertexCount(3, false);
    model.LockVertices();
    ASSERT_NE(model.GetVertexData(), nullptr);
    std::memset(model.GetVertexData(), 0x7F, 108);
    model.UnlockVertices();
    EXPECT_EQ(model.GetVertexData(), nullptr);
    model.ResizeIndices(0, 6);
    model.SetIndexCount(0, 6, false);
    model.LockIndices(0);
    EXPECT_NE(model.GetIndexData(0), nullptr);
    model.DestroyGeometry(); // unlocks and releases
    EXPECT_EQ(model.GetVertexBuffer(), nullptr);
}

} // namespace
