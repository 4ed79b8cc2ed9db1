// The frame on the headless device: the layers in priority order with their targets, clears, fog,
// transforms and lights, and the frame's begin, end and present.
#include "LogCapture.h"
#include "PendingQuad.h"
#include "tests/support/BackBuffer.h"

#include "platform/time.h"

#include "render/cBody.h"
#include "render/cLayer.h"
#include "render/cLight.h"
#include "render/cMaterial.h"
#include "render/cRectangle.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"
#include "gui/cInterface.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

using platform::D3DCall;
using platform::D3DCallKind;

// Renders whole frames on a simulated device and checks the recorded Direct3D calls: which layers
// draw, in what order, into which target and with which states. The helpers build bodies with one
// quad each, and Frame clears the record, renders once and returns the calls. Draws then condenses
// that record into one entry per draw call, so a test can recognise a body by its x position.
// Materials that the batches of the 3-D layers need are filed with the resource manager, while the
// GUI takes them straight from the model's slot. The bodies belong to the fixture, not to the
// layers, and go before the materials and the renderer.
class FrameTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 1024, 768, false); // full screen: the back buffer is 1024 x 768
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
        platform::ClearD3DRecord(device);
    }

    void TearDown() override
    {
        // The models' slots refer to materials, so the bodies go first, then the loose materials,
        // and last the renderer with its resource manager.
        for (cBody* body : bodies)
            delete body; // each with its subtree and models
        bodies.clear();
        loose.clear();
        renderer.reset();
        RenderTest::TearDown();
    }

    // a body with one 10 x 10 quad drawn with the material, at (x, y); deleted with its root
    cBody* Body(const char* name, cMaterial* material, float x, float y, cBody* parent = nullptr)
    {
        // Only a body without a parent enters the list of roots. A child is deleted by its parent,
        // so listing it as well would delete it twice.
        cBody* body = new cBody;
        body->SetName(name);
        if (parent)
            body->Attach(parent);
        else
            bodies.push_back(body);
        body->SetPositionXYZ(x, y, 0.0f);
        cRectangle* quad = new cRectangle;
        quad->SetSize(10.0f, 10.0f);
        quad->Build();
        quad->AssignSlotMaterial(0, material);
        body->AddModel(quad);
        return body;
    }

    // The cast is unchecked: it holds for bodies made by Body, whose first model is a cRectangle,
    // and not for a body put together by hand.
    cRectangle* Quad(cBody* body) { return static_cast<cRectangle*>(body->GetModel(0)); }

    // a material filed with the resource manager, so that the batches of the 3-D layers find it
    cMaterial* Filed(const char* name, uint32_t blend)
    {
        // The manager files the material under its name, and the fixture keeps no pointer for
        // deletion. A blend value of 0 puts it in the opaque pass, 1 in the blended pass and 2 in
        // neither.
        cMaterial* material = new cMaterial;
        material->GetRenderStates().alphaBlendEnable = blend;
        renderer->GetResourceManager()->AddMaterial(material, name);
        return material;
    }

    // what each draw call saw: the world translation and the states sent before it
    struct Draw
    {
        float x, y;
        DWORD cull, fill, scissor;
        RECT rect;
        UINT primitives;
    };
    // Replays the record and copies the running state at each draw call. A state sent once
    // therefore shows in all later draws until it changes, as on a real device. The fields start
    // at 0, so a cull or fill mode of 0 means that none was sent in this frame.
    static std::vector<Draw> Draws(const std::vector<D3DCall>& calls)
    {
        std::vector<Draw> draws;
        Draw state = {};
        for (const D3DCall& call : calls)
        {
            if (call.kind == D3DCallKind::Transform && call.id == D3DTS_WORLD)
            {
                // Direct3D keeps the translation in the fourth row of the matrix, x and y in its
                // first two columns.
                state.x = call.matrix.m[3][0];
                state.y = call.matrix.m[3][1];
            }
            if (call.kind == D3DCallKind::RenderState && call.id == D3DRS_CULLMODE) state.cull = call.value;
            if (call.kind == D3DCallKind::RenderState && call.id == D3DRS_FILLMODE) state.fill = call.value;
            if (call.kind == D3DCallKind::RenderState && call.id == D3DRS_SCISSORTESTENABLE)
                state.scissor = call.value;
            if (call.kind == D3DCallKind::ScissorRect) state.rect = call.rect;
            if (call.kind == D3DCallKind::Draw)
            {
                state.primitives = call.primitiveCount;
                draws.push_back(state);
            }
        }
        return draws;
    }
    static std::vector<float> Xs(const std::vector<Draw>& draws)
    {
        std::vector<float> xs;
        for (const Draw& draw : draws)
            xs.push_back(draw.x);
        return xs;
    }

    // a material of the test's own, not filed: the GUI drawing takes it from the slot
    cMaterial* Loose()
    {
        loose.push_back(std::make_unique<cMaterial>());
        return loose.back().get();
    }

    std::vector<cBody*> bodies;                    // roots
    std::vector<std::unique_ptr<cMaterial>> loose; // outlive the bodies

    // The record is emptied first, so the result holds the calls of this one frame and nothing
    // sent between frames.
    std::vector<D3DCall> Frame(float dt = 0.02f)
    {
        platform::ClearD3DRecord(device);
        renderer->Render(dt);
        return platform::GetD3DRecord(device);
    }

    // a layer told apart in the record by its orthographic width (element 0 of its projection is 2 / width)
    std::unique_ptr<cLayer> MakeLayer(int priority, float width)
    {
        // The layer is not enabled here. It is still drawn, because enabling governs the update of
        // its bodies and not the sending of its clears and projection.
        auto layer = std::make_unique<cLayer>();
        layer->SetKey(priority);
        layer->SetOrthographic(width, 100.0f, 0.0f, 0.0f);
        return layer;
    }

    // Direct3D takes float render states as the bits of a DWORD. Copying the bytes back avoids
    // reading an integer through a float pointer.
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
    // The layers are added out of order, so that only sorting by key can give the expected
    // sequence.
    renderer->AddLayer(gui.get());
    renderer->AddLayer(world.get());
    renderer->AddLayer(hidden.get());
    renderer->AddLayer(loading.get());

    auto calls = Frame();
    std::vector<float> order;
    int begins = 0, ends = 0, presents = 0;
    ASSERT_FALSE(calls.empty());
    // The frame opens in a fixed order: back buffer as target, clear of colour and depth, then
    // BeginScene. No layer has sent anything by then.
    EXPECT_EQ(calls[0].kind, D3DCallKind::RenderTarget);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].kind, D3DCallKind::Clear);
    EXPECT_EQ(calls[1].value, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(calls[1].colour, 0xFF000000u);
    EXPECT_EQ(calls[2].kind, D3DCallKind::BeginScene);
    for (const D3DCall& call : calls)
    {
        // Turns the projection back into the layer's width: 128 is sent as 2 / 128 = 0.015625, and
        // 2 / 0.015625 is 128 again.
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
    // Present must be the very last call; a layer's call after it would belong to no visible
    // frame.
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
    // Mode 2 is exponential fog, which uses the density, whereas the linear fog of the world layer
    // uses a start and an end.
    overlay->fogMode = 2;
    overlay->fogDensity = 0.25f;
    overlay->fogColour = 0x11223344u;
    gui->fogMode = 7; // anything else is no fog

    cLight lights[4];
    // A point light at (1, 2, 3) with intensity 2 and radius 10; the colour and attenuation
    // expected below are derived from these.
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
    // Element 0 holds what the frame sends before its first layer. The test is for a depth-only
    // clear, so the frame's opening clear of colour and depth starts no new group.
    for (const D3DCall& call : calls)
    {
        // a layer's calls start with its clears, before its projection
        if (call.kind == D3DCallKind::Clear && call.value == D3DCLEAR_ZBUFFER) perLayer.emplace_back();
        perLayer.back().push_back(call);
    }
    ASSERT_EQ(perLayer.size(), 4u);

    // Returns each value sent for a state, in order. Comparing with a list of one value thus also
    // proves that the state was sent just once.
    auto states = [](const std::vector<D3DCall>& list, D3DRENDERSTATETYPE id)
    {
        std::vector<DWORD> values;
        for (const D3DCall& call : list)
            if (call.kind == D3DCallKind::RenderState && call.id == DWORD(id)) values.push_back(call.value);
        return values;
    };
    const auto& w = perLayer[1];
    ASSERT_GE(w.size(), 2u);
    // The layer clears depth first and its colour in a second call, which is left out when the
    // clear colour is 0.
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
        if (call.kind == D3DCallKind::Light) set.push_back(call.light);
        if (call.kind == D3DCallKind::LightEnable) enables.emplace_back(call.stage, call.value);
    }
    ASSERT_EQ(set.size(), 3u);
    // All eight lights are switched, not just those in the list, so that none stays on from an
    // earlier layer. Here 0 to 2 go on and 3 to 7 off.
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
    // The quadratic term is 1 / radius², here 1 / 10² = 0.01.
    EXPECT_FLOAT_EQ(set[0].Attenuation2, 0.01f);
    EXPECT_EQ(set[1].Type, D3DLIGHT_DIRECTIONAL);
    // Alpha is scaled like the colour: 0x80 is 128, times intensity 1 × 0.5, which gives 64 / 255.
    EXPECT_NEAR(set[1].Diffuse.a, 128.0f * 0.5f / 255.0f, 1e-6f);
    EXPECT_EQ(set[1].Direction.y, -1.0f);
    EXPECT_EQ(set[1].Range, 1000.0f);
    EXPECT_EQ(set[1].Attenuation0, 0.0f);
    // A radius of 0 would divide by zero in 1 / radius², so a large fixed value is sent instead.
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

// The projection goes out before the layer's update takes over the screen's aspect, so a new layer
// draws its first frame with the old one.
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
    EXPECT_NEAR(sentFirst, 1.6f, 1e-5f); // the constructor's aspect, sent before the update
    EXPECT_NEAR(sentSecond, float(renderer->GetScreenWidth()) / float(renderer->GetScreenHeight()), 1e-5f);
}

TEST_F(FrameTest, GuiLayerDrawsItsTreeParentsFirstChildrenByName)
{
    cMaterial& plain = *Loose();
    cMaterial& unbatched = *Loose();
    cMaterial& never = *Loose();
    unbatched.SetUnbatched();
    never.GetRenderStates().alphaBlendEnable = 2; // no 3-D pass takes it; the GUI draws it
    cLayer gui;
    gui.gui = true;
    gui.Enable();
    gui.SetKey(5000);
    gui.SetOrthographic(1600.0f, 1200.0f, 0.0f, 0.0f);
    // Each body has its own x, measured from its parent, so the x of a draw names the body that
    // caused it.
    cBody* first = Body("first", &plain, 1.0f, 0.0f);
    Body("zulu", &unbatched, 3.0f, 0.0f, first);
    cBody* alpha = Body("alpha", &never, 2.0f, 0.0f, first);
    Body("below", &plain, 100.0f, 0.0f, alpha); // at 102 under its parent
    // Hiding a body must also drop its children: "inside" is visible itself and would appear at 1
    // + 50 + 60 = 111.
    cBody* hidden = Body("hidden", &plain, 50.0f, 0.0f, first);
    Body("inside", &plain, 60.0f, 0.0f, hidden);
    hidden->SetVisible(false);
    cModule* note = new cModule; // not a body: drawn as nothing, and deleted with its parent
    note->AttachTo(first, "note");
    cBody* frozen = Body("frozen", &plain, 70.0f, 0.0f);
    // A frozen root is in the layer's list but must produce no draw; its x of 70 is missing from
    // the expected list.
    frozen->SetFrozen(true);
    cBody* second = Body("second", &plain, 9.0f, 0.0f);
    // The second body is added first, so the expected order follows the list of roots and not the
    // names.
    gui.AddBody(second);
    gui.AddBody(first);
    gui.AddBody(frozen);
    renderer->AddLayer(&gui);

    renderer->ResetStatistics();
    // World x is the sum along the tree: alpha is at 1 + 2 = 3, below at 3 + 100 = 103 and zulu at
    // 1 + 3 = 4.
    auto draws = Draws(Frame());
    // the root list's order, then depth first with children in name order (alpha, below, zulu)
    EXPECT_EQ(Xs(draws), (std::vector<float>{9, 1, 3, 103, 4}));
    for (const Draw& draw : draws)
        EXPECT_EQ(draw.cull, DWORD(D3DCULL_NONE));
    const RenderStatistics& stats = renderer->GetStatistics();
    // Five bodies with one quad each are drawn, and a quad has 4 vertices, 6 indices and 2
    // triangles, which gives 20, 30 and 10.
    EXPECT_EQ(stats.bodies, 5u);
    EXPECT_EQ(stats.models, 5u);
    EXPECT_EQ(stats.drawCalls, 5u);
    EXPECT_EQ(stats.vertices, 20u);
    EXPECT_EQ(stats.indices, 30u);
    EXPECT_EQ(stats.triangles, 10u);
    // The GUI walks its tree and draws slot by slot, so it opens no material batch. The quads lie
    // in system memory, so nothing counts as a hardware draw.
    EXPECT_EQ(stats.materialBatches, 0u);
    EXPECT_EQ(stats.hardwareDrawCalls, 0u);

    // every mark drawn is cleared; the next frame's update marks them again
    EXPECT_FALSE(Quad(second)->IsDrawPending(0));
    EXPECT_EQ(Draws(Frame()).size(), 5u);
    renderer->Statistics().skinRebuilds = 3; // counters that other subsystems raise go back to 0 as well
    renderer->Statistics().bugUpdates = 4;
    renderer->Statistics().itemUpdates = 5;
    renderer->ResetStatistics();
    EXPECT_EQ(renderer->GetStatistics().drawCalls, 0u);
    EXPECT_EQ(renderer->GetStatistics().skinRebuilds, 0u);
    EXPECT_EQ(renderer->GetStatistics().bugUpdates, 0u);
    EXPECT_EQ(renderer->GetStatistics().itemUpdates, 0u);
}

TEST_F(FrameTest, ClippedWidgetsGetTheScissorOfTheBackBuffer)
{
    // The numbers below rest on these two sizes: a virtual width of 1600 on 1024 pixels gives a
    // factor of 0.64.
    ASSERT_EQ(renderer->GetVirtualWidth(), 1600);
    ASSERT_EQ(renderer->GetScreen()->GetPresentParameters().BackBufferWidth, 1024u);
    cMaterial& plain = *Loose();
    cLayer gui;
    gui.gui = true;
    gui.Enable();
    gui.SetOrthographic(1600.0f, 1200.0f, 0.0f, 0.0f);
    cBody* open = Body("a", &plain, 0.0f, 0.0f);
    cBody* clipped = Body("b", &plain, 200.0f, 300.0f);
    cBody* again = Body("c", &plain, 5.0f, 5.0f);
    cBody* after = Body("d", &plain, 6.0f, 6.0f);
    Quad(clipped)->SetClipSize(100.0f, 50.0f);
    Quad(again)->SetClipSize(100.0f, 50.0f);
    for (cBody* body : {open, clipped, again, after})
        gui.AddBody(body);
    renderer->AddLayer(&gui);

    auto calls = Frame();
    auto draws = Draws(calls);
    ASSERT_EQ(draws.size(), 4u);
    // Draws starts the field at 0, so this value alone would also fit a FALSE that was sent; the
    // count of switches below rules that out.
    EXPECT_EQ(draws[0].scissor, 0u); // nothing sent while it is off
    EXPECT_EQ(draws[1].scissor, DWORD(TRUE));
    // The rectangle runs from the widget's position to position plus clip size, times 0.64: 200
    // gives 128, 300 gives 192, 300 (200 + 100) gives 192 and 350 gives 224.
    EXPECT_EQ(draws[1].rect.left, 128);
    EXPECT_EQ(draws[1].rect.top, 192);
    EXPECT_EQ(draws[1].rect.right, 192);
    EXPECT_EQ(draws[1].rect.bottom, 224);
    EXPECT_EQ(draws[2].rect.left, 3); // 5 / 1600 × 1024, truncated
    EXPECT_EQ(draws[2].rect.top, 3);
    EXPECT_EQ(draws[3].scissor, DWORD(FALSE));
    // Two clipped widgets in a row share one switch-on and change only the rectangle. The
    // switch-off comes when an unclipped widget follows.
    int switches = 0;
    for (const D3DCall& call : calls)
        switches += call.kind == D3DCallKind::RenderState && call.id == D3DRS_SCISSORTESTENABLE;
    EXPECT_EQ(switches, 2); // on once, off once
}

TEST_F(FrameTest, LayerClearsAfterAClippedWidgetReachTheWholeBackBuffer)
{
    // the last widget of the first layer is clipped, so the scissor test is still on when the next layer
    // clears
    cMaterial& plain = *Loose();
    cLayer first;
    first.gui = true;
    first.SetKey(1000);
    cBody* clipped = Body("clipped", &plain, 200.0f, 300.0f);
    Quad(clipped)->SetClipSize(100.0f, 50.0f);
    first.AddBody(clipped);
    cLayer second;
    second.gui = true;
    second.SetKey(2000);
    second.SetClearColour(0xFF336699u);
    renderer->AddLayer(&first);
    renderer->AddLayer(&second);
    // Only the first layer needs its update, which marks the widget for drawing; the second has no
    // bodies and is there for its clear.
    first.Enable();

    auto calls = Frame();
    // The size of the record stands for "not found" in all three. The first switch-off after a
    // draw is kept, since one sent before the widget would prove nothing.
    size_t scissorOff = calls.size(), secondClear = calls.size(), draw = calls.size();
    for (size_t i = 0; i < calls.size(); i++)
    {
        if (calls[i].kind == D3DCallKind::Draw) draw = i;
        if (draw < calls.size() && calls[i].kind == D3DCallKind::RenderState &&
            calls[i].id == D3DRS_SCISSORTESTENABLE && calls[i].value == FALSE && scissorOff == calls.size())
            scissorOff = i;
        if (calls[i].kind == D3DCallKind::Clear && calls[i].colour == 0xFF336699u) secondClear = i;
    }
    ASSERT_LT(draw, calls.size());
    ASSERT_LT(secondClear, calls.size());
    // Direct3D 9 confines a Clear to the scissor rectangle while the test is on, so the switch-off
    // has to come before the clear.
    EXPECT_LT(scissorOff, secondClear);

    // the back buffer shows the second layer's clear colour outside the widget's rectangle too
    UINT width = 0, height = 0;
    std::vector<D3DCOLOR> texels = ReadBackBuffer(device, width, height);
    ASSERT_EQ(texels.size(), size_t(width) * height);
    ASSERT_GT(width, 150u);
    EXPECT_EQ(texels[0], 0xFF336699u);
    // Texels are stored row by row, so this is x 150, y 200. The widget's rectangle covers x 128
    // to 192 and y 192 to 224.
    EXPECT_EQ(texels[size_t(200) * width + 150], 0xFF336699u); // inside the widget's rectangle
}

TEST_F(FrameTest, WireframeSparesExemptBodies)
{
    cMaterial& plain = *Loose();
    cLayer gui;
    gui.gui = true;
    gui.Enable();
    cBody* widget = Body("widget", &plain, 1.0f, 0.0f);
    // The exempt body comes first and the ordinary one second, so the fill mode has to change
    // between two draws of the same layer.
    widget->SetWireframeExempt(true);
    cBody* thing = Body("thing", &plain, 2.0f, 0.0f);
    gui.AddBody(widget);
    gui.AddBody(thing);
    renderer->AddLayer(&gui);
    renderer->SetWireframe(true);
    auto draws = Draws(Frame());
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].fill, DWORD(D3DFILL_SOLID));
    EXPECT_EQ(draws[1].fill, DWORD(D3DFILL_WIREFRAME));
    renderer->SetWireframe(false);
    // With wireframe off, a frame sends no fill mode at all. Frame empties the record first, so a
    // restore sent before it would not be seen here.
    for (const D3DCall& call : Frame())
        EXPECT_FALSE(call.kind == D3DCallKind::RenderState && call.id == D3DRS_FILLMODE);
}

TEST_F(FrameTest, TargetTexturesAndCopyBack)
{
    cResourceManager* manager = renderer->GetResourceManager();
    cTexture* into =
        manager->CreateTexture("into", 64, 64, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_RENDERTARGET, false);
    cTexture* copy =
        manager->CreateTexture("copy", 64, 64, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_RENDERTARGET, false);
    // Without Prepare the textures would have no Direct3D surface for the layers to draw or copy
    // into.
    into->Prepare();
    copy->Prepare();
    cLayer drawn, after, copied;
    drawn.SetKey(100);
    drawn.SetTarget(into);
    // This layer renders right into its texture. The layer "copied" keeps the default, draws to
    // the back buffer and has the result copied out with StretchRect.
    drawn.copyBack = false; // straight into the texture
    drawn.SetClearColour(0xFF00FF00u);
    after.SetKey(128);
    copied.SetKey(192);
    copied.SetTarget(copy);
    copied.SetVisible(false); // a hidden copy-back layer still copies
    renderer->AddLayer(&copied);
    renderer->AddLayer(&after);
    renderer->AddLayer(&drawn);

    // GetSurface hands out a counted reference, so each call in this test is paired with a
    // Release.
    IDirect3DSurface9* level = into->GetSurface();
    ASSERT_NE(level, nullptr);
    auto calls = Frame();
    std::vector<D3DCall> targets, clears, copies;
    for (const D3DCall& call : calls)
    {
        if (call.kind == D3DCallKind::RenderTarget) targets.push_back(call);
        if (call.kind == D3DCallKind::Clear) clears.push_back(call);
        if (call.kind == D3DCallKind::StretchRect) copies.push_back(call);
    }
    // The hidden layer adds no switch of target. The return to the back buffer is made for the
    // layer "after", which has no texture.
    ASSERT_EQ(targets.size(), 3u); // the frame's back buffer, the texture, the back buffer again
    EXPECT_EQ(targets[1].surface, level);
    EXPECT_EQ(targets[2].surface, targets[0].surface);
    ASSERT_EQ(clears.size(), 3u);
    EXPECT_EQ(clears[1].value, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[1].colour, 0u); // a texture is cleared to 0, whatever the layer's colour
    EXPECT_EQ(clears[2].value, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[2].colour, 0u); // the back buffer layer's own colour, also when it is 0
    // Only the copy-back layer copies; the one that draws straight into its texture needs no
    // StretchRect.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].value, DWORD(D3DTEXF_LINEAR));
    level->Release();

    // no reference is left behind: the surface counts stay as they were, frame after frame
    IDirect3DSurface9* probe = into->GetSurface();
    // Counted while the test holds its own reference. A renderer that forgot to release the
    // surface would raise the number with each frame.
    ULONG before = platform::GetD3DReferenceCount(probe);
    Frame();
    Frame();
    EXPECT_EQ(platform::GetD3DReferenceCount(probe), before);
    // Must go before the device is lost: a reference held on a default pool surface would make the
    // Reset below fail.
    probe->Release();

    // a layer drawing into a texture does not keep a lost device from its reset
    platform::SetTestClock(platform::TestClock()); // the waits of the loss advance it
    // Moves this layer to the end of the frame. The key is changed after AddLayer, so the layers
    // have to be sorted again by hand.
    drawn.SetKey(5000);
    renderer->SortLayers();
    Frame(); // the texture is the current target when the frame ends
    platform::LoseD3DDevice(device);
    platform::MakeD3DDeviceResettable(device);
    // The first of these two frames takes the loss and gives up the resources, and the second
    // performs the reset. Only the one after them presents again.
    Frame();
    Frame();
    EXPECT_TRUE(renderer->IsDeviceReady());
    EXPECT_NE(into->GetD3DTexture(), nullptr);
    bool presented = false;
    for (const D3DCall& call : Frame())
        presented |= call.kind == D3DCallKind::Present;
    EXPECT_TRUE(presented);
    // The fixture's TearDown knows nothing of the test clock, so the test that installed it takes
    // it away.
    platform::ClearTestClock();
}

TEST_F(FrameTest, BatchesOpaqueBeforeBlendedByNameTwoSidedTwice)
{
    // created out of name order; drawn by pass, then by name
    cMaterial* glassB = Filed("b-glass", 1);
    // The materials are created in an order that differs from both the pass order and the name
    // order, so neither can come about by chance.
    cMaterial* stone = Filed("stone", 0);
    cMaterial* glassA = Filed("a-glass", 1);
    cMaterial* wood = Filed("wood", 0);
    cMaterial* sheet = Filed("sheet", 0);
    sheet->SetTwoSided(true); // also blended: drawn in the second pass
    cMaterial* hud = Filed("hud", 0);
    hud->SetUnbatched();
    cMaterial* never = Filed("never", 2);

    cLayer world;
    world.SetKey(128);
    world.Enable();
    // A body's x equals its number, and its index is one less: element 4 is the sheet and element
    // 5 the hud. Two bodies share the stone material to show the order within a batch.
    cBody* bodies3d[] = {
        Body("1", glassB, 1.0f, 0.0f), Body("2", stone, 2.0f, 0.0f), Body("3", glassA, 3.0f, 0.0f),
        Body("4", wood, 4.0f, 0.0f),   Body("5", sheet, 5.0f, 0.0f), Body("6", hud, 6.0f, 0.0f),
        Body("7", never, 7.0f, 0.0f),  Body("8", stone, 8.0f, 0.0f),
    };
    for (cBody* body : bodies3d)
        world.AddBody(body);
    renderer->AddLayer(&world);

    renderer->ResetStatistics();
    auto draws = Draws(Frame());
    // stone (in the order its slots took it), wood; then a-glass, b-glass, sheet back and front
    EXPECT_EQ(Xs(draws), (std::vector<float>{2, 8, 4, 3, 1, 5, 5}));
    // Of eight bodies, the hud and the one with blend value 2 are left out, and the two-sided
    // sheet is drawn twice: 8 - 2 + 1 = 7.
    ASSERT_EQ(draws.size(), 7u);
    EXPECT_EQ(draws[0].cull, DWORD(D3DCULL_CCW));
    // The back faces come first with the culling reversed, then the front faces over them, as
    // blending needs the farther side drawn first.
    EXPECT_EQ(draws[5].cull, DWORD(D3DCULL_CW));
    EXPECT_EQ(draws[6].cull, DWORD(D3DCULL_CCW));
    EXPECT_EQ(renderer->GetStatistics().drawCalls, 7u);
    // One batch each for stone, wood, a-glass, b-glass and sheet. The second drawing of the sheet
    // belongs to the same batch.
    EXPECT_EQ(renderer->GetStatistics().materialBatches, 5u);
    // an unbatched material's mark stays for a drawing that takes it
    EXPECT_TRUE(Quad(bodies3d[5])->IsDrawPending(0));
    // The sheet's mark is cleared only after both of its drawings; cleared after the first, it
    // would have lost its front faces.
    EXPECT_FALSE(Quad(bodies3d[4])->IsDrawPending(0));

    // a material with nothing pending opens no batch and sends nothing
    world.enabled = false;
    // A disabled layer does not update its bodies, so no slot is marked and the materials have
    // nothing to draw.
    renderer->ResetStatistics();
    Frame();
    EXPECT_EQ(renderer->GetStatistics().materialBatches, 0u);
}

TEST_F(FrameTest, BillboardsFaceTheCameraAndKeepTheirPlace)
{
    cMaterial* material = Filed("sprite", 0);
    cLayer world;
    world.Enable();
    // The view is both turned and moved, so its inverse has a translation too. That translation
    // would show up in the quad's position if the whole matrix were copied.
    cMatrix4::RotateY(world.view, 0.5f);
    world.view.m[12] = 3.0f;
    cBody* straight = Body("a", material, 10.0f, 20.0f);
    cBody* rolled = Body("b", material, 30.0f, 40.0f);
    Quad(straight)->SetBillboard(true);
    Quad(rolled)->SetBillboard(true);
    Quad(rolled)->SetRoll(0.25f);
    world.AddBody(straight);
    world.AddBody(rolled);
    renderer->AddLayer(&world);

    Frame();
    cMatrix4 inverse = cMatrix4::Inverse(world.view);
    // The first twelve elements, the orientation, come from the inverse of the view, while
    // elements 12 and 13 keep the body's own position.
    const cMatrix4& a = Quad(straight)->GetWorldMatrix();
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(a.m[i], inverse.m[i]) << i;
    EXPECT_EQ(a.m[12], 10.0f);
    EXPECT_EQ(a.m[13], 20.0f);
    cMatrix4 rz;
    rz.m[0] = std::cos(0.25f);
    rz.m[1] = std::sin(0.25f);
    rz.m[4] = -std::sin(0.25f);
    rz.m[5] = std::cos(0.25f);
    // The roll is the left factor, so it turns the quad in its own plane before the camera's
    // orientation is applied. The other order would roll it about the world's z axis.
    cMatrix4 expected = cMatrix4::MultiplyAffine(rz, inverse);
    const cMatrix4& b = Quad(rolled)->GetWorldMatrix();
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(b.m[i], expected.m[i], 1e-6f) << i;
    EXPECT_EQ(b.m[12], 30.0f);
    EXPECT_EQ(b.m[13], 40.0f);
}

TEST_F(FrameTest, TheDrawWritesGeometryLeftPendingOnceAsItsBuildLeftIt)
{
    cMaterial* material = Filed("pending", 0);
    cLayer world;
    world.Enable();
    // Put together by hand, as Body would add a cRectangle. It still has to enter the list of
    // roots to be deleted.
    cBody* body = new cBody;
    bodies.push_back(body);
    PendingQuad* quad = new PendingQuad;
    quad->AssignSlotMaterial(0, material);
    body->AddModel(quad);
    world.AddBody(body);
    renderer->AddLayer(&world);

    // the layer's update builds; its draw is the first read
    auto vertices = [](const std::vector<D3DCall>& calls)
    {
        // Collects the x of the four vertices in each draw. In this quad's format a vertex takes
        // 16 bytes and begins with x.
        std::vector<float> xs;
        for (const D3DCall& call : calls)
            if (call.kind == D3DCallKind::Draw)
                for (int i = 0; i < 4; i++)
                {
                    float x;
                    std::memcpy(&x, call.vertices.data() + 16 * i, sizeof x);
                    xs.push_back(x);
                }
        return xs;
    };
    // The quad is one unit wide, so x 2 gives 2 and 3 on both of its edges. SetDirty asks for a
    // build in the next update.
    quad->x = 2;
    quad->SetDirty();
    EXPECT_EQ(vertices(Frame()), (std::vector<float>{2, 3, 2, 3}));
    EXPECT_EQ(quad->writes, 1);
    // drawn again without a build: nothing more is written
    quad->x = 6;
    // The new x is set without SetDirty, so no build takes it up and the frame must draw the old
    // vertices again.
    EXPECT_EQ(vertices(Frame()), (std::vector<float>{2, 3, 2, 3}));
    EXPECT_EQ(quad->writes, 1);
    // Now the build takes up x 6, and the second write shows that it happened once for this build
    // and not once per frame.
    quad->SetDirty();
    EXPECT_EQ(vertices(Frame()), (std::vector<float>{6, 7, 6, 7}));
    EXPECT_EQ(quad->writes, 2);
}

TEST_F(FrameTest, LayerUpdatesItsBodiesOnlyWhenEnabledAndVisible)
{
    cMaterial& plain = *Loose();
    // One combination of the layer's switches, and whether its update should transform the body
    // and mark the quad for drawing.
    struct Case
    {
        bool enabled, visible, paused;
        bool marked;
    };
    const Case cases[] = {
        {false, true, false, false},
        {true, false, false, false},
        {true, true, false, true},
        {true, true, true, true}, // paused: still transformed
    };
    for (const Case& c : cases)
    {
        // Update is called directly, without the renderer, so the marks are still there to be
        // checked and no draw has cleared them.
        cLayer layer;
        layer.enabled = c.enabled;
        layer.visible = c.visible;
        layer.paused = c.paused;
        cBody* body = Body("b", &plain, 1.0f, 2.0f);
        layer.AddBody(body);
        layer.Update(0.5f);
        EXPECT_EQ(Quad(body)->IsDrawPending(0), c.marked);
        // The matrix of a body that was not updated still has 0 as its x translation; after an
        // update it has the body's x of 1.
        EXPECT_EQ(body->GetWorldMatrix().m[12], c.marked ? 1.0f : 0.0f);
    }

    // a body added twice leaves with both entries
    cLayer layer;
    cBody* body = Body("twice", &plain, 0.0f, 0.0f);
    layer.AddBody(body);
    layer.AddBody(bodies.front());
    // AddBody returns the index of the new entry and does not turn away a duplicate: the same body
    // now stands at 0 and 2.
    EXPECT_EQ(layer.AddBody(body), 2);
    layer.RemoveBody(body);
    ASSERT_EQ(layer.GetBodyCount(), 1);
    EXPECT_EQ(layer.GetBody(0), bodies.front());
    // Empties the list without deleting the bodies, which the fixture still deletes in TearDown.
    layer.ClearBodies();
    EXPECT_EQ(layer.GetBodyCount(), 0);

    // a model handed to the layer gets a body of its own
    cRectangle* quad = new cRectangle;
    cBody* made = layer.AddModel(quad);
    // The layer created this body but does not delete it, so it is handed to the fixture's list
    // like the others.
    bodies.push_back(made);
    EXPECT_EQ(layer.GetBody(0), made);
    EXPECT_EQ(quad->GetOwner(), made);
    EXPECT_TRUE(made->IsSaveEnabled());
}

TEST_F(FrameTest, HardwareSlotsDrawFromTheirBuffersAndOddModelsAreOnlyUnmarked)
{
    cMaterial& plain = *Loose();
    cLayer gui;
    gui.gui = true;
    gui.Enable();
    cBody* body = Body("hw", &plain, 1.0f, 0.0f);
    cRectangle* buffered = new cRectangle;
    // Set before Build, which then puts the geometry into a vertex and an index buffer instead of
    // system memory.
    buffered->SetHardwareMode(true);
    buffered->SetSize(5.0f, 5.0f);
    buffered->Build();
    buffered->AssignSlotMaterial(0, &plain);
    body->AddModel(buffered);
    // a vertex format without a stride cannot be drawn
    cModel* odd = new cModel;
    odd->SetVertexFormat(VERTEX_XYZ_NORMAL_TEX1);
    // With two slots, the checks below show that both marks are cleared, and not just the first.
    odd->EnsureSlots(2);
    odd->AssignMaterial(&plain);
    body->AddModel(odd);
    gui.AddBody(body);
    renderer->AddLayer(&gui);

    renderer->ResetStatistics();
    auto calls = Frame();
    std::vector<D3DCall> draws;
    bool streamed = false, indexed = false;
    for (const D3DCall& call : calls)
    {
        if (call.kind == D3DCallKind::Draw) draws.push_back(call);
        // Gathered with |=, as the buffers are set by separate calls before the draw and other
        // calls may lie between them.
        streamed |= call.kind == D3DCallKind::StreamSource &&
                    call.vertexBuffer == buffered->GetVertexBuffer() && call.stride == 24;
        indexed |= call.kind == D3DCallKind::Indices && call.indexBuffer == buffered->GetSlot(0).indexBuffer;
    }
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0].userPointers); // the system-memory quad
    EXPECT_EQ(draws[0].indexFormat, D3DFMT_INDEX16);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    // The buffered quad is drawn from the streams that were set, while the first one hands its
    // vertices over by pointer.
    EXPECT_FALSE(draws[1].userPointers);
    EXPECT_TRUE(draws[1].indexed);
    EXPECT_EQ(draws[1].vertexCount, 4u);
    EXPECT_EQ(draws[1].primitiveCount, 2u);
    EXPECT_TRUE(streamed);
    EXPECT_TRUE(indexed);
    const RenderStatistics& stats = renderer->GetStatistics();
    // The hardware draw counts in the total as well as in its own counter, so 2 draws include 1
    // hardware draw.
    EXPECT_EQ(stats.drawCalls, 2u);
    EXPECT_EQ(stats.hardwareDrawCalls, 1u);
    EXPECT_EQ(stats.hardwareVertices, 4u);
    EXPECT_EQ(stats.hardwareIndices, 6u);
    EXPECT_EQ(stats.hardwareTriangles, 2u);
    EXPECT_EQ(stats.models, 3u); // the odd one counts as drawn, and draws nothing
    EXPECT_FALSE(odd->IsDrawPending(0));
    EXPECT_FALSE(odd->IsDrawPending(1));

    // a line list draws index count / 2 lines, and counts index count / 3 triangles
    Quad(body)->SetLineList(true);
    // The counters run on until they are reset, and without this the next frame would be added to
    // the last.
    renderer->ResetStatistics();
    for (const D3DCall& call : Frame())
        if (call.kind == D3DCallKind::Draw && call.userPointers)
        {
            EXPECT_EQ(call.primitive, D3DPT_LINELIST);
            EXPECT_EQ(call.primitiveCount, 3u);
        }
    // The line list's 6 indices still count as 6 / 3 = 2 triangles, and the buffered quad adds its
    // own 2.
    EXPECT_EQ(renderer->GetStatistics().triangles, 4u);
}

TEST_F(FrameTest, TheGuiRootIsTheTopLayer)
{
    cInterface gui;
    // Init enters the GUI among the renderer's layers by itself. The test adds only the world
    // layer, yet two projections are expected below.
    gui.Init();
    EXPECT_EQ(gui.key, 5000);
    EXPECT_TRUE(gui.IsGui());
    EXPECT_TRUE(gui.enabled);
    EXPECT_EQ(gui.projectionKind, 1);
    cMaterial& plain = *Loose();
    cBody* widget = Body("widget", &plain, 800.0f, 600.0f);
    gui.AddBody(widget);
    cLayer world;
    world.SetKey(128);
    renderer->AddLayer(&world);

    // the GUI's own update transforms its widgets; the layer's (0, 0) is the screen's top left
    std::vector<float> projections;
    // These keep the last world matrix sent. The world layer has no bodies, so it can only be the
    // widget's.
    float x = 0, y = 0;
    auto calls = Frame();
    for (const D3DCall& call : calls)
    {
        // This element is the offset that the projection adds to y. An offset of 1 puts y 0 at 1
        // in clip space, the top edge.
        if (call.kind == D3DCallKind::Transform && call.id == D3DTS_PROJECTION)
            projections.push_back(call.matrix.m[3][1]);
        if (call.kind == D3DCallKind::Transform && call.id == D3DTS_WORLD)
        {
            x = call.matrix.m[3][0];
            y = call.matrix.m[3][1];
        }
    }
    ASSERT_EQ(projections.size(), 2u);
    EXPECT_EQ(projections[1], 1.0f); // the GUI layer, last: y 0 at the top edge
    EXPECT_EQ(x, 800.0f);
    EXPECT_EQ(y, 600.0f);
    // The widget belongs to the fixture, which deletes it after this GUI is gone, so it is taken
    // out of the list here.
    gui.ClearBodies();
}

} // namespace
