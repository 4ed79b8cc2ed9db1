// The frame on the headless device: the layers in priority order with their targets, clears, fog,
// transforms and lights, and the frame's begin, end and present.
#include "LogCapture.h"

#include "render/cLayer.h"
#include "render/cLight.h"
#include "render/cRenderer.h"

#include <cstring>
#include <memory>

namespace
{

using platform::D3DCall;
using platform::D3DCallKind;

class FrameTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 1024, 768, true);
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
        platform::ClearD3DRecord(device);
    }

    void TearDown() override
    {
        renderer.reset();
        RenderTest::TearDown();
    }

    std::vector<D3DCall> Frame(float dt = 0.02f)
    {
        platform::ClearD3DRecord(device);
        renderer->Render(dt);
        return platform::GetD3DRecord(device);
    }

    // a layer told apart in the record by its orthographic width (element 0 of its projection is 2 / width)
    std::unique_ptr<cLayer> MakeLayer(int priority, float width)
    {
        auto layer = std::make_unique<cLayer>();
        layer->SetKey(priority);
        layer->SetOrthographic(width, 100.0f, 0.0f, 0.0f);
        return layer;
    }

    static float Bits(DWORD value)
    {
        float f;
        std::memcpy(&f, &value, sizeof f);
        return f;
    }

    std::unique_ptr<cRenderer> renderer;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(FrameTest, LayersInAscendingPriorityBetweenBeginAndPresent)
{
    auto gui = MakeLayer(5000, 5000.0f);
    auto world = MakeLayer(128, 128.0f);
    auto loading = MakeLayer(192, 192.0f);
    auto hidden = MakeLayer(150, 150.0f);
    hidden->SetVisible(false);
    renderer->AddLayer(gui.get());
    renderer->AddLayer(world.get());
    renderer->AddLayer(hidden.get());
    renderer->AddLayer(loading.get());

    auto calls = Frame();
    std::vector<float> order;
    int begins = 0, ends = 0, presents = 0;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].kind, D3DCallKind::RenderTarget);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].kind, D3DCallKind::Clear);
    EXPECT_EQ(calls[1].value, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(calls[1].colour, 0xFF000000u);
    EXPECT_EQ(calls[2].kind, D3DCallKind::BeginScene);
    for (const D3DCall& call : calls)
    {
        if (call.kind == D3DCallKind::Transform && call.id == D3DTS_PROJECTION)
            order.push_back(2.0f / call.matrix.m[0][0]);
        begins += call.kind == D3DCallKind::BeginScene;
        ends += call.kind == D3DCallKind::EndScene;
        presents += call.kind == D3DCallKind::Present;
    }
    ASSERT_EQ(order.size(), 3u); // the hidden layer sends nothing
    EXPECT_NEAR(order[0], 128.0f, 0.01f);
    EXPECT_NEAR(order[1], 192.0f, 0.01f);
    EXPECT_NEAR(order[2], 5000.0f, 0.5f);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(calls.back().kind, D3DCallKind::Present);
    EXPECT_FALSE(renderer->IsRendering());
}

TEST_F(FrameTest, ClearsFogAndLightsPerLayer)
{
    auto world = MakeLayer(128, 128.0f);
    auto overlay = MakeLayer(192, 192.0f);
    auto gui = MakeLayer(5000, 5000.0f);
    world->SetLinearFog(20.0f, 300.0f, 0xFF8090A0u);
    world->SetClearColour(0xFF112233u);
    overlay->fogMode = 2;
    overlay->fogDensity = 0.25f;
    overlay->fogColour = 0x11223344u;
    gui->fogMode = 7; // anything else is no fog

    cLight lights[4];
    lights[0].SetPoint(1.0f, 2.0f, 3.0f, 0xFF804020u, 2.0f, 10.0f);
    lights[1].SetDirectional(0.0f, -1.0f, 0.0f, 0x80FFFFFFu, 1.0f);
    lights[2].SetPoint(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 1.0f, 0.0f);
    cArray<cLight*> worldLights;
    for (int i = 0; i < 4; i++)
        worldLights.Add(&lights[i]); // the fourth is of type 0: switched off
    world->SetLights(&worldLights);
    cArray<cLight*> none;
    gui->SetLights(&none);
    renderer->AddLayer(gui.get());
    renderer->AddLayer(world.get());
    renderer->AddLayer(overlay.get());

    auto calls = Frame();
    // split the record by layer at each projection
    std::vector<std::vector<D3DCall>> perLayer(1);
    for (const D3DCall& call : calls)
    {
        // a layer's calls start with its clears, before its projection
        if (call.kind == D3DCallKind::Clear && call.value == D3DCLEAR_ZBUFFER)
            perLayer.emplace_back();
        perLayer.back().push_back(call);
    }
    ASSERT_EQ(perLayer.size(), 4u);

    auto states = [](const std::vector<D3DCall>& list, D3DRENDERSTATETYPE id) {
        std::vector<DWORD> values;
        for (const D3DCall& call : list)
            if (call.kind == D3DCallKind::RenderState && call.id == DWORD(id))
                values.push_back(call.value);
        return values;
    };
    const auto& w = perLayer[1];
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[1].kind, D3DCallKind::Clear);
    EXPECT_EQ(w[1].value, DWORD(D3DCLEAR_TARGET));
    EXPECT_EQ(w[1].colour, 0xFF112233u);
    EXPECT_EQ(states(w, D3DRS_FOGENABLE), std::vector<DWORD>{TRUE});
    ASSERT_EQ(states(w, D3DRS_FOGSTART).size(), 1u);
    EXPECT_EQ(Bits(states(w, D3DRS_FOGSTART)[0]), 20.0f);
    EXPECT_EQ(Bits(states(w, D3DRS_FOGEND)[0]), 300.0f);
    EXPECT_EQ(states(w, D3DRS_FOGCOLOR), std::vector<DWORD>{0xFF8090A0u});
    EXPECT_EQ(states(w, D3DRS_FOGTABLEMODE), std::vector<DWORD>{DWORD(D3DFOG_LINEAR)});

    std::vector<D3DLIGHT9> set;
    std::vector<std::pair<DWORD, DWORD>> enables;
    for (const D3DCall& call : w)
    {
        if (call.kind == D3DCallKind::Light)
            set.push_back(call.light);
        if (call.kind == D3DCallKind::LightEnable)
            enables.emplace_back(call.stage, call.value);
    }
    ASSERT_EQ(set.size(), 3u);
    ASSERT_EQ(enables.size(), 8u);
    for (DWORD i = 0; i < 8; i++)
    {
        EXPECT_EQ(enables[i].first, i);
        EXPECT_EQ(enables[i].second != 0, i < 3) << i;
    }
    EXPECT_EQ(set[0].Type, D3DLIGHT_POINT);
    EXPECT_NEAR(set[0].Diffuse.r, 128.0f / 255.0f, 1e-6f); // 0x80 × (2 × 0.5) / 255
    EXPECT_NEAR(set[0].Diffuse.g, 64.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(set[0].Diffuse.a, 1.0f, 1e-6f);
    EXPECT_EQ(set[0].Specular.b, set[0].Diffuse.b);
    EXPECT_EQ(set[0].Ambient.r, 0.0f);
    EXPECT_EQ(set[0].Position.y, 2.0f);
    EXPECT_EQ(set[0].Range, 300.0f);
    EXPECT_EQ(set[0].Attenuation0, 1.0f);
    EXPECT_FLOAT_EQ(set[0].Attenuation2, 0.01f);
    EXPECT_EQ(set[1].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(set[1].Diffuse.a, 128.0f * 0.5f / 255.0f, 1e-6f);
    EXPECT_EQ(set[1].Direction.y, -1.0f);
    EXPECT_EQ(set[1].Range, 1000.0f);
    EXPECT_EQ(set[1].Attenuation0, 0.0f);
    EXPECT_EQ(set[2].Attenuation2, 50000.0f); // radius 0

    // exponential fog; no light list: the lights stay as the world left them
    const auto& o = perLayer[2];
    EXPECT_EQ(o.size() >= 1 && o[0].value == D3DCLEAR_ZBUFFER, true);
    for (const D3DCall& call : o)
        EXPECT_EQ(call.kind == D3DCallKind::Clear && call.value == D3DCLEAR_TARGET, false); // clear colour 0
    EXPECT_EQ(states(o, D3DRS_FOGENABLE), std::vector<DWORD>{TRUE});
    EXPECT_EQ(Bits(states(o, D3DRS_FOGDENSITY).at(0)), 0.25f);
    EXPECT_EQ(states(o, D3DRS_FOGCOLOR), std::vector<DWORD>{0x11223344u});
    EXPECT_EQ(states(o, D3DRS_FOGTABLEMODE), std::vector<DWORD>{DWORD(D3DFOG_EXP)});
    for (const D3DCall& call : o)
        EXPECT_TRUE(call.kind != D3DCallKind::Light && call.kind != D3DCallKind::LightEnable);

    // an empty list switches all eight off
    const auto& g = perLayer[3];
    EXPECT_EQ(states(g, D3DRS_FOGENABLE), std::vector<DWORD>{FALSE});
    int off = 0;
    for (const D3DCall& call : g)
        off += call.kind == D3DCallKind::LightEnable && call.value == FALSE;
    EXPECT_EQ(off, 8);
}

TEST_F(FrameTest, PerspectiveLayerFollowsTheScreenFromTheNextFrame)
{
    cLayer layer;
    layer.SetKey(128);
    renderer->AddLayer(&layer);
    auto first = Frame();
    float sentFirst = 0, sentSecond = 0;
    for (const D3DCall& call : first)
        if (call.kind == D3DCallKind::Transform && call.id == D3DTS_PROJECTION)
            sentFirst = call.matrix.m[1][1] / call.matrix.m[0][0];
    for (const D3DCall& call : Frame())
        if (call.kind == D3DCallKind::Transform && call.id == D3DTS_PROJECTION)
            sentSecond = call.matrix.m[1][1] / call.matrix.m[0][0];
    EXPECT_NEAR(sentFirst, 1.6f, 1e-5f);       // the constructor's aspect, sent before the update
    EXPECT_NEAR(sentSecond, float(renderer->GetScreenWidth()) / float(renderer->GetScreenHeight()), 1e-5f);
}

} // namespace
