// Device loss at the start of a frame: the references given up, the waits, the reset attempts with their log
// lines, the default target taken again and the forced default states.
#include "LogCapture.h"

#include "platform/time.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

#include <memory>

namespace
{

// Plays a device loss frame by frame through cRenderer::Render, on a simulated Direct3D device and
// a test clock that the renderer's waits advance. A test puts the device into a state with the
// platform hooks, and Run then renders one frame and returns its log lines, the time slept and
// whether it presented. The order of frames matters, because the renderer gives up its resources
// in one frame and tries the reset only in a later one. Expected log lines are compared as whole
// lists, so an extra line fails a test as surely as a missing one.
class DeviceLossTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // The clock is installed before the renderer exists, so that the waits show up in its
        // tick, from which Run works out the time slept.
        platform::SetTestClock(platform::TestClock());
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
        // Drops the lines logged while the device was created; otherwise the first Run would
        // return them as its own.
        Lines();
        platform::ClearD3DRecord(device);
    }

    void TearDown() override
    {
        // The renderer is destroyed while the test clock and the base fixture are still in place,
        // the reverse of the order in SetUp.
        renderer.reset();
        platform::ClearTestClock();
        RenderTest::TearDown();
    }

    // one frame: the log lines it gave, the milliseconds it slept and whether it presented
    struct Frame
    {
        std::vector<std::string> lines;
        DWORD slept;
        bool presented;
    };
    Frame Run()
    {
        // The tick and the present count are running totals, so both are read before Render and
        // the frame's share is the difference.
        DWORD before = platform::GetTestClock().tick;
        UINT presents = platform::GetD3DPresentCount(device);
        renderer->Render(0.02f);
        return Frame{Lines(), platform::GetTestClock().tick - before,
                     platform::GetD3DPresentCount(device) > presents};
    }

    // Puts the renderer's log prefix before each text, so the tests can list the bare messages.
    static std::vector<std::string> Logged(std::initializer_list<const char*> texts)
    {
        std::vector<std::string> lines;
        for (const char* text : texts)
            lines.push_back(std::string("Renderer[RENDERER]: ") + text);
        return lines;
    }

    std::unique_ptr<cRenderer> renderer;
    // Borrowed from cRenderer::GetDevice; the fixture does not release it.
    IDirect3DDevice9* device = nullptr;
};

TEST_F(DeviceLossTest, LostThenResettableComesBackAfterOneSilentFrame)
{
    // A frame on the healthy device sets the baseline: it presents, logs nothing and does not
    // wait.
    Frame frame = Run();
    EXPECT_TRUE(frame.presented);
    EXPECT_TRUE(frame.lines.empty());
    EXPECT_EQ(frame.slept, 0u);

    platform::LoseD3DDevice(device);
    frame = Run();
    EXPECT_EQ(frame.lines, Logged({"Device lost."}));
    EXPECT_EQ(frame.slept, 500u);
    EXPECT_FALSE(frame.presented);
    EXPECT_FALSE(renderer->IsDeviceReady()); // the application's tick stands still meanwhile

    // while it stays lost: no line, no wait, nothing drawn
    for (int i = 0; i < 3; i++)
    {
        frame = Run();
        EXPECT_TRUE(frame.lines.empty());
        EXPECT_EQ(frame.slept, 0u);
        EXPECT_FALSE(frame.presented);
    }

    platform::MakeD3DDeviceResettable(device);
    // Emptied here so that the Reset call searched for below can only come from the next frame.
    platform::ClearD3DRecord(device);
    frame = Run();
    EXPECT_EQ(frame.lines, Logged({"Device tries to reset...", "0", "Device reset."}));
    // A successful reset waits 1000 ms, against 500 ms for the loss itself and for a failed
    // attempt.
    EXPECT_EQ(frame.slept, 1000u);
    EXPECT_FALSE(frame.presented); // the frame of the reset draws nothing
    EXPECT_TRUE(renderer->IsDeviceReady());

    // the defaults went out by force after the reset, after the Reset call itself
    auto calls = platform::GetD3DRecord(device);
    // The size of the list stands for "no Reset found", which the assertion after the loop turns
    // into a failure.
    size_t reset = calls.size();
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i].kind == platform::D3DCallKind::Reset) reset = i;
    ASSERT_LT(reset, calls.size());
    bool lightingSent = false;
    // The search starts at the Reset, since a state sent before it would not survive on the
    // device. The lighting state stands in for the whole set of defaults.
    for (size_t i = reset; i < calls.size(); i++)
        if (calls[i].kind == platform::D3DCallKind::RenderState && calls[i].id == D3DRS_LIGHTING)
            lightingSent = true;
    EXPECT_TRUE(lightingSent);

    frame = Run();
    EXPECT_TRUE(frame.presented);
    EXPECT_TRUE(frame.lines.empty());
}

TEST_F(DeviceLossTest, NotResetAtOnceReleasesFirstAndResetsNextFrame)
{
    // Both hooks run before a single frame, so the renderer first sees the loss when the device
    // can already be reset. It still spends that frame on giving up its resources.
    platform::LoseD3DDevice(device);
    platform::MakeD3DDeviceResettable(device);
    Frame frame = Run();
    EXPECT_EQ(frame.lines, Logged({"Device lost (and tries to reset)."}));
    EXPECT_EQ(frame.slept, 500u);
    EXPECT_FALSE(frame.presented);

    frame = Run();
    EXPECT_EQ(frame.lines, Logged({"Device tries to reset...", "0", "Device reset."}));
    EXPECT_TRUE(Run().presented);
}

TEST_F(DeviceLossTest, FailedResetsAreLoggedAndRetried)
{
    struct Case
    {
        HRESULT result;
        const char* line;
    };
    // The last result has no text of its own and is logged as a signed decimal: 0x8876086C is
    // 2289436780 unsigned, and less 2^32 that is -2005530516.
    const Case cases[] = {
        {D3DERR_DEVICELOST, "... device lost."},
        {D3DERR_DEVICENOTRESET, "... not reset."},
        {D3DERR_OUTOFVIDEOMEMORY, "... out of video memory."},
        {D3DERR_DRIVERINTERNALERROR, "... driver error."},
        {D3DERR_INVALIDCALL, "-2005530516"},
    };
    platform::LoseD3DDevice(device);
    platform::MakeD3DDeviceResettable(device);
    // This frame takes the loss and its release, so that each frame in the loop is purely a reset
    // attempt.
    Run();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The failure holds for one reset only. It is therefore set again in each round, and the
        // frame after the loop succeeds without further preparation.
        platform::FailNextD3DReset(device, c.result);
        Frame frame = Run();
        EXPECT_EQ(frame.lines, Logged({"Device tries to reset...", c.line}));
        EXPECT_EQ(frame.slept, 500u);
        EXPECT_FALSE(frame.presented);
        EXPECT_FALSE(renderer->IsDeviceReady());
    }
    Frame frame = Run();
    EXPECT_EQ(frame.lines, Logged({"Device tries to reset...", "0", "Device reset."}));
    EXPECT_TRUE(renderer->IsDeviceReady());
}

TEST_F(DeviceLossTest, ReleasedDeviceDrawsNothingAndWaitsForNothing)
{
    // Render is called directly here, because Run would ask the released device for its present
    // count.
    renderer->ReleaseDevice();
    DWORD before = platform::GetTestClock().tick;
    renderer->Render(0.02f);
    EXPECT_EQ(platform::GetTestClock().tick, before);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DeviceLossTest, DefaultPoolTexturesAreGivenUpAndMadeAgain)
{
    cResourceManager* manager = renderer->GetResourceManager();
    ASSERT_NE(manager, nullptr);
    // clang-format off
    cTexture* target = manager->CreateTexture("rt", 64, 64, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_RENDERTARGET, false);
    cTexture* dynamic = manager->CreateTexture("dyn", 32, 32, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_DYNAMIC, false);
    cTexture* normal = manager->CreateTexture("normal", 32, 32, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    // clang-format on
    ASSERT_TRUE(target && dynamic && normal);
    // Prepare creates the Direct3D textures, so that there is something to give up when the device
    // is lost.
    target->Prepare();
    dynamic->Prepare();
    normal->Prepare();
    ASSERT_NE(target->GetD3DTexture(), nullptr);
    IDirect3DTexture9* kept = normal->GetD3DTexture();
    ASSERT_NE(kept, nullptr);
    // The render target and the dynamic texture make up the two; the normal one is not in the
    // default pool.
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 2u);
    Lines();

    platform::LoseD3DDevice(device);
    Run();
    EXPECT_EQ(target->GetD3DTexture(), nullptr);
    EXPECT_EQ(dynamic->GetD3DTexture(), nullptr);
    EXPECT_EQ(normal->GetD3DTexture(), kept); // the managed pool survives a reset
    // Direct3D 9 refuses a Reset while default pool resources are alive, so the count must reach 0
    // before the next frame tries one.
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 0u);

    platform::MakeD3DDeviceResettable(device);
    Frame frame = Run();
    EXPECT_EQ(frame.lines, Logged({"Device tries to reset...", "0", "Device reset."}));
    // The test does not call Prepare again: the frame of the reset has to bring both textures back
    // by itself.
    EXPECT_NE(target->GetD3DTexture(), nullptr);
    EXPECT_NE(dynamic->GetD3DTexture(), nullptr);
    EXPECT_EQ(normal->GetD3DTexture(), kept);
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 2u);
    EXPECT_TRUE(Run().presented);
}

} // namespace
