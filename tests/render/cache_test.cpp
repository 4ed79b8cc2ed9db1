// Materials through the renderer's caches: a material's block, colours and stages reach the device once,
// a second material sends only what differs, a slot's stage textures override the material's, and a
// forced restore sends everything again.
#include "LogCapture.h"

#include "render/cMaterial.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

#include <cmath>
#include <memory>

namespace
{

class MaterialCacheTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
        stages = int(cRenderer::GetCaps().maxSimultaneousTextures < 8
                         ? cRenderer::GetCaps().maxSimultaneousTextures
                         : 8);
        cResourceManager* resources = renderer->GetResourceManager();
        grass = resources->CreateTexture("grass", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
        petals = resources->CreateTexture("petals", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
        grass->Prepare();
        petals->Prepare();
        ASSERT_NE(grass->GetD3DTexture(), nullptr);
        Calls();
    }

    void TearDown() override
    {
        renderer.reset();
        RenderTest::TearDown();
    }

    std::vector<platform::D3DCall> Calls()
    {
        auto calls = platform::GetD3DRecord(device);
        platform::ClearD3DRecord(device);
        return calls;
    }

    static size_t Count(const std::vector<platform::D3DCall>& calls, platform::D3DCallKind kind)
    {
        size_t n = 0;
        for (const auto& call : calls)
            n += call.kind == kind;
        return n;
    }

    // what the frame does for one drawn slot
    void Apply(const cMaterial& material, cTexture* const* overrides = nullptr)
    {
        MaterialColours c = material.GetColours();
        renderer->ApplyRenderStates(material.GetRenderStates(), false);
        renderer->ApplyMaterialColors(c.diffuse, c.ambient, c.emissive, c.specular, c.power, false);
        renderer->ApplyMaterialStages(&material, overrides);
    }

    std::unique_ptr<cRenderer> renderer;
    IDirect3DDevice9* device = nullptr;
    int stages = 0;
    cTexture* grass = nullptr;  // the manager's
    cTexture* petals = nullptr; // the manager's
};

TEST_F(MaterialCacheTest, AMaterialGoesOutOnceAndASecondOneOnlyWhereItDiffers)
{
    ASSERT_GE(stages, 2);
    cMaterial leaf;
    leaf.SetStageTexture(0, grass);
    leaf.GetStage(1).colorOp = D3DTOP_ADD; // no texture on stage 1: disabled all the same

    Apply(leaf);
    auto calls = Calls();
    ASSERT_EQ(Count(calls, platform::D3DCallKind::Texture), 1u);
    for (const auto& call : calls)
    {
        if (call.kind == platform::D3DCallKind::Texture)
        {
            EXPECT_EQ(call.stage, 0u);
            EXPECT_EQ(call.texture, grass->GetD3DTexture());
        }
    }
    // the material's stage 0 is the default stage 0, and stage 1 has no texture: no stage state goes out
    EXPECT_EQ(Count(calls, platform::D3DCallKind::TextureStageState), 0u);
    EXPECT_EQ(Count(calls, platform::D3DCallKind::Material), 1u); // the colours differ from the defaults
    EXPECT_EQ(Count(calls, platform::D3DCallKind::SamplerState), 0u);

    // the same material for the next slot: nothing at all
    Apply(leaf);
    EXPECT_TRUE(Calls().empty());

    // a second material that differs in one filter and its texture
    cMaterial blossom;
    blossom.SetStageTexture(0, petals);
    blossom.GetRenderStates().magFilter = D3DTEXF_POINT;
    blossom.SetColours(leaf.GetColours());
    Apply(blossom);
    calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, platform::D3DCallKind::SamplerState);
    EXPECT_EQ(calls[0].stage, 0u);
    EXPECT_EQ(calls[0].id, DWORD(D3DSAMP_MAGFILTER));
    EXPECT_EQ(calls[1].stage, 1u);
    EXPECT_EQ(calls[1].id, DWORD(D3DSAMP_MAGFILTER));
    EXPECT_EQ(calls[2].kind, platform::D3DCallKind::Texture);
    EXPECT_EQ(calls[2].texture, petals->GetD3DTexture());
}

TEST_F(MaterialCacheTest, SlotTexturesOverrideTheMaterialsAndTakeItsStageRecord)
{
    ASSERT_GE(stages, 3);
    cMaterial material;
    material.SetStageTexture(0, grass);
    material.GetStage(2).colorOp = D3DTOP_ADD;
    cTexture* overrides[8] = {petals, nullptr, grass};

    Apply(material, overrides);
    auto calls = Calls();
    std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> bound;
    for (const auto& call : calls)
    {
        if (call.kind == platform::D3DCallKind::Texture) bound.push_back({call.stage, call.texture});
        if (call.kind == platform::D3DCallKind::TextureStageState && call.stage == 2 &&
            call.id == D3DTSS_COLOROP)
        {
            EXPECT_EQ(call.value, DWORD(D3DTOP_ADD));
        }
    }
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0],
              std::make_pair(DWORD(0), static_cast<IDirect3DBaseTexture9*>(petals->GetD3DTexture())));
    EXPECT_EQ(bound[1],
              std::make_pair(DWORD(2), static_cast<IDirect3DBaseTexture9*>(grass->GetD3DTexture())));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 2, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));

    // without the overrides stage 2 has no texture again and is disabled; stage 0 shows the material's
    Apply(material);
    calls = Calls();
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(Count(calls, platform::D3DCallKind::Texture), 2u);
}

TEST_F(MaterialCacheTest, ARestoreSendsEveryCachedStateAgain)
{
    cMaterial material;
    material.SetStageTexture(0, grass);
    Apply(material);
    Calls();
    renderer->RestoreDefaultStates();
    auto calls = Calls();
    // the fixed states, the whole block, every stage with its texture, stage 0 again and the colours
    EXPECT_EQ(Count(calls, platform::D3DCallKind::SamplerState), 8u);
    EXPECT_EQ(Count(calls, platform::D3DCallKind::Texture), size_t(stages));
    EXPECT_EQ(Count(calls, platform::D3DCallKind::Material), 1u);
    EXPECT_EQ(Count(calls, platform::D3DCallKind::Transform), size_t(stages) + 1);

    // the cache knows the device has no texture now: the material binds its own again
    Apply(material);
    calls = Calls();
    ASSERT_EQ(Count(calls, platform::D3DCallKind::Texture), 1u);
}

TEST_F(MaterialCacheTest, TextureMatricesAreComparedByValue)
{
    TextureStage stage = {};
    stage.colorOp = D3DTOP_DISABLE;
    stage.colorArg2 = D3DTA_TEXTURE;
    stage.alphaOp = D3DTOP_DISABLE;
    stage.alphaArg2 = D3DTA_TEXTURE;
    stage.textureMatrix.m[9] = 0.5f; // the v offset
    renderer->ApplyTextureStage(1, stage, false);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, platform::D3DCallKind::Transform);

    struct Case
    {
        float value; // element 4, 0 in the cache
        bool force;
        size_t sent;
    } cases[] = {
        {0.0f, false, 0},
        {-0.0f, false, 0}, // a rotation by nothing gives -0: the same matrix
        {0.0f, true, 1},
        {NAN, false, 1},
    };
    for (const Case& c : cases)
    {
        stage.textureMatrix.m[4] = c.value;
        renderer->ApplyTextureStage(1, stage, c.force);
        calls = Calls();
        EXPECT_EQ(Count(calls, platform::D3DCallKind::Transform), c.sent) << c.value << " " << c.force;
        stage.textureMatrix.m[4] = 0.0f;
        renderer->ApplyTextureStage(1, stage, false);
        Calls();
    }
}

} // namespace
