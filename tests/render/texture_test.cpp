// Textures: creation by kind, preparing on the device, locking, the channel planes and their conversions,
// clearing and copying channels, release and device loss.
#include "TextureFixture.h"

#include <cmath>
#include <limits>

namespace
{

// The texture is held by pointer so that it can be destroyed at a chosen moment, ahead of the
// device in the base fixture.
class Texture : public TextureTest
{
protected:
    // Plain members are destroyed only after TearDown has run, which would be too late for a
    // texture that holds a device resource.
    void TearDown() override
    {
        owned.reset(); // before the device goes
        TextureTest::TearDown();
    }

    std::unique_ptr<cTexture> owned = std::make_unique<cTexture>();
    // Declared after owned because members are initialized in order. It dangles once TearDown has
    // reset the pointer.
    cTexture& texture = *owned;
};

TEST_F(Texture, NewTextureIsAnEmptyTemporary)
{
    EXPECT_EQ(texture.GetName(), cString("!NULL"));
    EXPECT_EQ(texture.GetType(), cString("TEXTURE"));
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_TEMPORARY);
    EXPECT_EQ(texture.GetFormat(), TEXTUREFORMAT_NONE);
    EXPECT_EQ(texture.GetWidth(), 0);
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    EXPECT_FALSE(texture.HasChannelData());
    EXPECT_FALSE(texture.IsManaged());
    EXPECT_FALSE(texture.IsKept());
    EXPECT_EQ(texture.GetModelAllocations().GetCount(), 0);
    EXPECT_EQ(texture.GetMaterialAllocations().GetCount(), 0);
    // no image part: the scales cover the texture, and an empty one gives 0 instead of wrapping around
    EXPECT_EQ(texture.GetUScale(), 0.0f);
    texture.Create("plain", TEXTUREFORMAT_A8R8G8B8, 64, 32, TEXTUREKIND_NORMAL, false);
    // The scale is (size - 1) / size: 63 / 64 = 0.984375 across and 31 / 32 = 0.96875 down.
    EXPECT_FLOAT_EQ(texture.GetUScale(), 63.0f / 64.0f);
    EXPECT_FLOAT_EQ(texture.GetVScale(), 31.0f / 32.0f);
}

// The kind fixes the usage flags and the memory pool, and the pool decides whether the texture has
// to be remade around a device reset.
TEST_F(Texture, PrepareCreatesTheDeviceTextureByKind)
{
    struct Case
    {
        TextureKind kind;
        DWORD usage;
        D3DPOOL pool;
        bool dynamic;
        bool renderTarget;
    };
    const Case cases[] = {
        {TEXTUREKIND_NORMAL, 0, D3DPOOL_MANAGED, false, false},
        {TEXTUREKIND_MIPMAPPED, D3DUSAGE_AUTOGENMIPMAP, D3DPOOL_MANAGED, false, false},
        {TEXTUREKIND_DYNAMIC, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, true, false},
        {TEXTUREKIND_RENDERTARGET, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false, true},
        {TEXTUREKIND_SYSTEMMEMORY, 0, D3DPOOL_SYSTEMMEM, false, false},
    };
    for (const Case& c : cases)
    {
        cTexture t;
        // The last argument says whether channel planes are made at once. None are needed here, as
        // only the device side is checked.
        EXPECT_TRUE(t.Create("t", TEXTUREFORMAT_A8, 16, 8, c.kind, false));
        EXPECT_EQ(t.GetD3DTexture(), nullptr) << c.kind; // nothing on the device before the first prepare
        t.Prepare();
        ASSERT_NE(t.GetD3DTexture(), nullptr) << c.kind;
        D3DSURFACE_DESC desc = {};
        t.GetD3DTexture()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Usage, c.usage) << c.kind;
        EXPECT_EQ(desc.Pool, c.pool) << c.kind;
        EXPECT_EQ(desc.Format, D3DFMT_A8) << c.kind;
        EXPECT_EQ(desc.Width, 16u);
        EXPECT_EQ(desc.Height, 8u);
        EXPECT_EQ(t.IsDynamic(), c.dynamic);
        EXPECT_EQ(t.IsRenderTarget(), c.renderTarget);
        IDirect3DTexture9* first = t.GetD3DTexture();
        t.Prepare();
        // A second Prepare must keep the same object; a new one would leave callers with a stale
        // pointer.
        EXPECT_EQ(t.GetD3DTexture(), first);
    }
    // a kind outside the table makes nothing and is not tried again
    cTexture odd;
    odd.Create("odd", TEXTUREFORMAT_A8, 16, 8, TextureKind(9), true);
    odd.Prepare();
    // Prepared means that preparation was tried, not that a device texture exists, so code that
    // uses the texture has to test the pointer.
    EXPECT_TRUE(odd.IsPrepared());
    EXPECT_EQ(odd.GetD3DTexture(), nullptr);
    odd.UploadChannels();
    EXPECT_TRUE(Lines().empty());
}

// The managed texture is the control: its pointer must stay the same through both notifications,
// while the other two are dropped and made again.
TEST_F(Texture, DeviceTexturesOfTheDefaultPoolAreRemadeAroundAReset)
{
    cTexture* dynamic =
        manager->CreateTexture("dyn", 8, 8, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_DYNAMIC, true);
    cTexture* target =
        manager->CreateTexture("rt", 8, 8, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_RENDERTARGET, false);
    cTexture* normal =
        manager->CreateTexture("plain", 8, 8, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    dynamic->ClearChannel(TEXTURECHANNEL_ALL, 0.5f);
    for (cTexture* t : {dynamic, target, normal})
        t->Prepare();
    IDirect3DTexture9* kept = normal->GetD3DTexture();
    // The dynamic texture and the render target; the managed one is not counted in this pool.
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 2u);

    manager->OnLostDevice();
    // Direct3D 9 refuses to reset a device while resources of the default pool are alive, so none
    // may remain after this notification.
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 0u);
    EXPECT_EQ(dynamic->GetD3DTexture(), nullptr);
    EXPECT_EQ(target->GetD3DTexture(), nullptr);
    EXPECT_EQ(normal->GetD3DTexture(), kept);
    EXPECT_EQ(dynamic->GetChannelData()[TEXTURECHANNEL_R][0], 0.5f); // the planes outlive the device

    manager->OnResetDevice();
    // The manager prepares the textures again by itself; the test makes no further Prepare call.
    EXPECT_NE(dynamic->GetD3DTexture(), nullptr);
    EXPECT_NE(target->GetD3DTexture(), nullptr);
    EXPECT_EQ(normal->GetD3DTexture(), kept);
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 2u);
    EXPECT_TRUE(Lines().empty());
}

// The warning repeats because a temporary texture is never marked as prepared, so each call goes
// through the whole check again.
TEST_F(Texture, TemporaryTexturesWarnAtEveryPrepare)
{
    texture.Create("scratch", TEXTUREFORMAT_A8R8G8B8, 8, 8, TEXTUREKIND_TEMPORARY, true);
    texture.Prepare();
    texture.Prepare();
    const std::vector<std::string> expected(
        2, "Texture scratch: Warning! Temporary textures cannot be prepared for rendering.");
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    EXPECT_FALSE(texture.IsPrepared());
    // channel work goes on without the device and without touching one
    texture.ClearChannel(TEXTURECHANNEL_R, 0.25f);
    texture.UploadChannels();
    // Index 63 is the last texel of the 8 x 8 plane, so the clear has reached the end.
    EXPECT_EQ(texture.GetChannelData()[TEXTURECHANNEL_R][63], 0.25f);
    // The upload had nowhere to write, so the planes still count as newer than the device.
    EXPECT_TRUE(texture.IsModified());
    TextureSurface surface = texture.Lock(false);
    EXPECT_EQ(surface.bits, nullptr);
    EXPECT_FALSE(surface.locked);
}

// Unlike a temporary texture, one that the device refuses is marked as prepared, which is why the
// second Prepare is silent.
TEST_F(Texture, FailedCreationIsReportedOncePerPreparation)
{
    texture.Create("huge", TEXTUREFORMAT_A8R8G8B8, 8192, 16, TEXTUREKIND_NORMAL, true);
    texture.Prepare();
    texture.Prepare();
    EXPECT_EQ(Lines(), std::vector<std::string>{"huge[TEXTURE]: Texture cannot be prepared for rendering."});
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    EXPECT_TRUE(texture.IsPrepared());
    texture.ClearChannel(TEXTURECHANNEL_ALL, 0.5f);
    texture.DownloadChannels(); // no texels to read: the planes keep their values
    // With a width of 8192 this is the last texel of the first row.
    EXPECT_EQ(texture.GetChannelData()[TEXTURECHANNEL_R][8191], 0.5f); // "all" clears the colour only
    texture.UploadChannels();
    EXPECT_TRUE(texture.IsModified());
    EXPECT_EQ(texture.Lock(false).bits, nullptr);
}

// Bytes and planes are related by a factor of 256, not 255: a byte of 255 becomes 255 / 256 =
// 0.99609375, and an upload turns it back into exactly 255.
TEST_F(Texture, DownloadAndUploadConvertBytesAndPlanes)
{
    texture.Create("t", TEXTUREFORMAT_A8R8G8B8, 1, 1, TEXTUREKIND_NORMAL, true);
    SetTexels(texture, {0x00, 0x00, 0xFF, 0xFF}); // blue, green, red, alpha
    // Marked by hand so that the check below shows the download clearing the mark.
    texture.SetModified();
    texture.DownloadChannels();
    float* const* planes = texture.GetChannelData();
    EXPECT_EQ(planes[TEXTURECHANNEL_A][0], 0.99609375f);
    EXPECT_EQ(planes[TEXTURECHANNEL_R][0], 0.99609375f);
    EXPECT_EQ(planes[TEXTURECHANNEL_G][0], 0.0f);
    EXPECT_EQ(planes[TEXTURECHANNEL_B][0], 0.0f);
    EXPECT_FALSE(texture.IsModified());
    // Other bytes are written over the texels, so the upload has to restore the old ones from the
    // planes.
    SetTexels(texture, {1, 2, 3, 4});
    texture.UploadChannels();
    EXPECT_EQ(Texels(texture), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));

    // truncated toward zero, then clamped
    struct Case
    {
        float value;
        uint8_t byte;
    };
    // The byte is value * 256 without its fraction, held to 0..255. So 0.9960 gives 254.976 and
    // 254, 0.998 gives 255.488 and 255, 0.0039 gives 0.9984 and 0, and 1.0 gives 256, which is
    // clamped to 255. The huge values, the infinity and the NaN need care, because converting a
    // float that does not fit an integer is undefined in C++.
    const Case cases[] = {
        {-0.5f, 0},
        {1.0f, 255},
        {0.999f, 255},
        {0.5f, 128},
        {0.0039f, 0},
        {0.00390625f, 1},
        {0.998f, 255},
        {0.9960f, 254},
        {1e30f, 255},
        {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases)
    {
        for (int channel = 0; channel < 4; channel++)
            planes[channel][0] = c.value;
        texture.UploadChannels();
        EXPECT_EQ(Texels(texture), std::vector<uint8_t>(4, c.byte)) << c.value;
    }
}

TEST_F(Texture, EveryByteRoundTripsThroughThePlanesWhateverThePitch)
{
    // widths whose rows the device pads: an A8 row of 5 bytes and a 4-byte format of odd width
    struct Case
    {
        TextureFormat format;
        int width;
        int height;
    };
    // The sizes give 260, 308 and 264 bytes, each more than the 256 needed for every byte value to
    // occur.
    for (const Case& c : {Case{TEXTUREFORMAT_A8, 5, 52}, Case{TEXTUREFORMAT_A8R8G8B8, 7, 11},
                          Case{TEXTUREFORMAT_X8R8G8B8, 3, 22}})
    {
        cTexture t;
        t.Create("round", c.format, c.width, c.height, TEXTUREKIND_NORMAL, true);
        size_t bytesPerTexel = c.format == TEXTUREFORMAT_A8 ? 1 : 4;
        std::vector<uint8_t> bytes(size_t(c.width) * c.height * bytesPerTexel);
        // As 7 is odd, i * 7 runs through all 256 byte values in the first 256 steps. The i / 256
        // term then shifts the pattern, so the bytes after that do not simply repeat the start.
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = uint8_t(i * 7 + i / 256);
        SetTexels(t, bytes);
        t.DownloadChannels();
        if (c.format == TEXTUREFORMAT_A8)
        {
            EXPECT_EQ(t.GetChannelData()[TEXTURECHANNEL_R], nullptr); // one plane only
            // In a row of 5 texels, index 6 is the second texel of the second row. The planes have
            // no padding, so a reader that ignored the pitch would get a wrong value here.
            EXPECT_EQ(t.GetChannelData()[TEXTURECHANNEL_A][6], float(bytes[6]) / 256.0f);
        }
        else
        {
            // Texel 1 starts at byte 4 and is stored as blue, green, red, alpha, so its blue is
            // byte 4 and its alpha byte 7.
            EXPECT_EQ(t.GetChannelData()[TEXTURECHANNEL_B][1], float(bytes[4]) / 256.0f);
            EXPECT_EQ(t.GetChannelData()[TEXTURECHANNEL_A][1], float(bytes[7]) / 256.0f);
        }
        // The texels are wiped first, otherwise an upload that did nothing would pass.
        SetTexels(t, std::vector<uint8_t>(bytes.size(), 0));
        t.UploadChannels();
        // For X8R8G8B8 this includes the fourth byte, which is carried through plane A like an
        // alpha value.
        EXPECT_EQ(Texels(t), bytes) << c.format;
    }
}

TEST_F(Texture, ChannelDataIsMadeOnceAndOnDemand)
{
    texture.Create("t", TEXTUREFORMAT_A8R8G8B8, 2, 2, TEXTUREKIND_NORMAL, false);
    SetTexels(texture, std::vector<uint8_t>(16, 0x40));
    // The texture was created without planes, so this call has to make them first. It fills them
    // from the texels, and a clear of red therefore leaves the other channels with real values.
    texture.ClearChannel(TEXTURECHANNEL_R, 0.75f);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"t[TEXTURE]: Warning: No Channel Data. Channel data created. "});
    float* const* planes = texture.GetChannelData();
    EXPECT_EQ(planes[TEXTURECHANNEL_A][3], 0.25f); // downloaded from the texels first
    EXPECT_EQ(planes[TEXTURECHANNEL_R][3], 0.75f);
    EXPECT_TRUE(texture.IsModified());
    EXPECT_EQ(Texels(texture), std::vector<uint8_t>(16, 0x40)); // nothing uploaded yet

    // Kept to show that the second allocation leaves the existing planes in place and does not
    // replace them.
    float* before = planes[TEXTURECHANNEL_A];
    texture.AllocateChannelData();
    EXPECT_EQ(Lines(), std::vector<std::string>{"t[TEXTURE]: Warning: ChannelData already exists."});
    EXPECT_EQ(texture.GetChannelData()[TEXTURECHANNEL_A], before);

    texture.UploadIfModified();
    EXPECT_FALSE(texture.IsModified());
    // The 0.75 set above becomes 0.75 * 256 = 192, or 0xC0.
    EXPECT_EQ(Texels(texture)[2], 0xC0); // red of the first texel
    texture.FreeChannelData();
    EXPECT_FALSE(texture.HasChannelData());
    // The plane array can still be read after the planes are freed, and its entry is null.
    EXPECT_EQ(texture.GetChannelData()[TEXTURECHANNEL_A], nullptr);
}

TEST_F(Texture, ClearChannelAndClearTexture)
{
    texture.Create("t", TEXTUREFORMAT_A8R8G8B8, 4, 4, TEXTUREKIND_NORMAL, true);
    texture.ClearChannel(TEXTURECHANNEL_A, 0.5f);
    texture.ClearChannel(TEXTURECHANNEL_COLOR, 0.25f);
    float* const* planes = texture.GetChannelData();
    EXPECT_EQ(planes[TEXTURECHANNEL_A][15], 0.5f); // colour leaves alpha alone
    EXPECT_EQ(planes[TEXTURECHANNEL_R][15], 0.25f);
    EXPECT_EQ(planes[TEXTURECHANNEL_B][0], 0.25f);
    texture.ClearChannel(9, 0.125f); // "4 or more" is the colour
    EXPECT_EQ(planes[TEXTURECHANNEL_G][5], 0.125f);
    EXPECT_EQ(planes[TEXTURECHANNEL_A][5], 0.5f);
    // an unknown channel word arrives as -1: nothing is written
    texture.ClearChannel(-1, 0.9f);
    // A single message for all the calls so far: the 9 was accepted silently, and only the -1 is
    // reported.
    EXPECT_EQ(Matching(Lines(), "Unknown channel").size(), 1u);
    EXPECT_EQ(planes[TEXTURECHANNEL_A][0], 0.5f);

    texture.ClearTexture(0xFF000000u); // opaque black
    EXPECT_EQ(planes[TEXTURECHANNEL_A][7], 255.0f / 256.0f);
    EXPECT_EQ(planes[TEXTURECHANNEL_R][7], 0.0f);
    // The value is read as alpha, red, green, blue: 0x80 is 128 / 256 = 0.5, 0xFF is 255 / 256,
    // 0x40 is 64 / 256 = 0.25 and 0x20 is 32 / 256 = 0.125.
    texture.ClearTexture(0x80FF4020u);
    EXPECT_EQ(planes[TEXTURECHANNEL_A][0], 0.5f);
    EXPECT_EQ(planes[TEXTURECHANNEL_R][0], 255.0f / 256.0f);
    EXPECT_EQ(planes[TEXTURECHANNEL_G][0], 0.25f);
    EXPECT_EQ(planes[TEXTURECHANNEL_B][0], 0.125f);
    texture.UploadIfModified();
    // Byte 0 of a texel is blue and byte 3 is alpha, so the bytes lie in the reverse order of the
    // colour value.
    EXPECT_EQ(Texels(texture)[0], 0x20);
    EXPECT_EQ(Texels(texture)[3], 0x80);

    // on an A8 texture every channel is the alpha plane
    cTexture alpha;
    alpha.Create("a", TEXTUREFORMAT_A8, 3, 3, TEXTUREKIND_NORMAL, true);
    alpha.ClearChannel(TEXTURECHANNEL_COLOR, 0.75f);
    EXPECT_EQ(alpha.GetChannelData()[TEXTURECHANNEL_A][8], 0.75f);
    // Only the top byte counts on this format: 0x40 gives 0.25, and the three FF colour bytes are
    // ignored.
    alpha.ClearTexture(0x40FFFFFFu);
    EXPECT_EQ(alpha.GetChannelData()[TEXTURECHANNEL_A][8], 0.25f);
    EXPECT_TRUE(Lines().empty());
}

// The helpers set and read all four planes of a texel together, so a copy that touches a wrong
// plane shows up as well as one that misses the right plane.
class TextureCopy : public Texture
{
protected:
    // a texture of its own size whose planes A, R, G, B hold a, r, g, b everywhere
    static void Fill(cTexture& t, float a, float r, float g, float b)
    {
        // Alpha needs a call of its own, because clearing "all" leaves it unchanged. The colours
        // are set one by one since they differ.
        t.ClearChannel(TEXTURECHANNEL_A, a);
        t.ClearChannel(TEXTURECHANNEL_R, r);
        t.ClearChannel(TEXTURECHANNEL_G, g);
        t.ClearChannel(TEXTURECHANNEL_B, b);
    }
    static std::vector<float> At(cTexture& t, int i)
    {
        std::vector<float> values;
        // A missing plane is given as -1, which no test in this group stores, so it cannot pass
        // for a real value. The result is in the order A, R, G, B.
        for (int c = 0; c < 4; c++)
            values.push_back(t.GetChannelData()[c] ? t.GetChannelData()[c][i] : -1.0f);
        return values;
    }
};

// The channel pair selects the rule: one plane to one or several, an average into one plane, or
// colour to colour.
TEST_F(TextureCopy, ChannelRulesBetweenEqualSizes)
{
    struct Case
    {
        int sourceChannel;
        int destinationChannel;
        std::vector<float> result; // A, R, G, B of the destination
    };
    // source A 0.25, R 0.5, G 0.125, B 0.375 (average 1/3); destination A 0.75, R 0, G 0, B 0
    const float average = (0.5f + 0.125f + 0.375f) / 3.0f;
    // Going from "all" to one channel multiplies the average by the destination's alpha: 1/3 *
    // 0.75 = 0.25, and not by the source's 0.25. Between two multi-channel words alpha is copied
    // only when both are "all", or for 7 and 8. A 6 paired with a single channel copies nothing.
    const std::vector<Case> cases = {
        {TEXTURECHANNEL_R, TEXTURECHANNEL_G, {0.75f, 0, 0.5f, 0}},
        {TEXTURECHANNEL_A, TEXTURECHANNEL_COLOR, {0.75f, 0.25f, 0.25f, 0.25f}},
        {TEXTURECHANNEL_B, TEXTURECHANNEL_ALL, {0.375f, 0.375f, 0.375f, 0.375f}},
        {TEXTURECHANNEL_R, 6, {0.75f, 0, 0, 0}},
        {TEXTURECHANNEL_COLOR, TEXTURECHANNEL_R, {0.75f, average, 0, 0}},
        {TEXTURECHANNEL_ALL, TEXTURECHANNEL_B, {0.75f, 0, 0, average * 0.75f}},
        {TEXTURECHANNEL_ALL, TEXTURECHANNEL_A, {average * 0.75f, 0, 0, 0}},
        {6, TEXTURECHANNEL_R, {0.75f, 0, 0, 0}},
        {-1, TEXTURECHANNEL_R, {0.75f, 0, 0, 0}},
        {TEXTURECHANNEL_R, -1, {0.75f, 0, 0, 0}},
        {TEXTURECHANNEL_COLOR, TEXTURECHANNEL_ALL, {0.75f, 0.5f, 0.125f, 0.375f}},
        {TEXTURECHANNEL_ALL, TEXTURECHANNEL_COLOR, {0.75f, 0.5f, 0.125f, 0.375f}},
        {TEXTURECHANNEL_ALL, TEXTURECHANNEL_ALL, {0.25f, 0.5f, 0.125f, 0.375f}},
        {7, 8, {0.25f, 0.5f, 0.125f, 0.375f}},
    };
    cTexture source;
    source.Create("source", TEXTUREFORMAT_A8R8G8B8, 3, 2, TEXTUREKIND_NORMAL, true);
    Fill(source, 0.25f, 0.5f, 0.125f, 0.375f);
    for (const Case& c : cases)
    {
        cTexture dest;
        dest.Create("dest", TEXTUREFORMAT_A8R8G8B8, 3, 2, TEXTUREKIND_NORMAL, true);
        Fill(dest, 0.75f, 0, 0, 0);
        // Filling the planes marks the texture as modified, and the upload clears that. Without it
        // the check after the copy would prove nothing.
        dest.UploadChannels();
        dest.CopyFrom(&source, c.sourceChannel, c.destinationChannel, TEXTURERESAMPLING_OFF);
        EXPECT_TRUE(dest.IsModified()); // marked even when the rules copy nothing
        // The first and the last texel of the 3 x 2 planes.
        for (int i : {0, 5})
        {
            std::vector<float> got = At(dest, i);
            for (int k = 0; k < 4; k++)
                EXPECT_FLOAT_EQ(got[k], c.result[k])
                    << c.sourceChannel << " -> " << c.destinationChannel << " plane " << k;
        }
    }
    EXPECT_TRUE(Lines().empty());
}

// The format, not the channel word, picks the plane when a texture has only one, both for reading
// and for writing.
TEST_F(TextureCopy, A8TexturesReadAndWriteTheirOnePlane)
{
    cTexture mask;
    mask.Create("mask", TEXTUREFORMAT_A8, 2, 2, TEXTUREKIND_NORMAL, true);
    mask.ClearChannel(TEXTURECHANNEL_A, 0.5f);
    texture.Create("dest", TEXTUREFORMAT_A8R8G8B8, 2, 2, TEXTUREKIND_NORMAL, true);
    texture.CopyFrom(&mask, TEXTURECHANNEL_B, TEXTURECHANNEL_ALL, TEXTURERESAMPLING_OFF); // reads plane A
    EXPECT_EQ(At(texture, 3), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));

    Fill(texture, 1.0f, 0.25f, 0.5f, 0.75f);
    mask.CopyFrom(&texture, TEXTURECHANNEL_COLOR, TEXTURECHANNEL_G, TEXTURERESAMPLING_OFF); // writes plane A
    // The average of 0.25, 0.5 and 0.75 is 0.5.
    EXPECT_FLOAT_EQ(mask.GetChannelData()[TEXTURECHANNEL_A][0], 0.5f);
    mask.CopyFrom(&texture, TEXTURECHANNEL_ALL, TEXTURECHANNEL_COLOR, TEXTURERESAMPLING_OFF);
    // The mask's alpha is 0.5 from the copy before, so the result is 0.5 * 0.5 = 0.25. The
    // source's alpha of 1.0 takes no part.
    EXPECT_FLOAT_EQ(mask.GetChannelData()[TEXTURECHANNEL_A][0], 0.25f); // average times its own alpha
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureCopy, DifferentSizesNeedResampling)
{
    cTexture source;
    source.Create("small", TEXTUREFORMAT_A8R8G8B8, 2, 2, TEXTUREKIND_NORMAL, false);
    // texels: (0,0) red 0x40, (1,0) 0x80, (0,1) 0xC0, (1,1) 0xFF; alpha FF
    SetTexels(source, {0, 0, 0x40, 0xFF, 0, 0, 0x80, 0xFF, 0, 0, 0xC0, 0xFF, 0, 0, 0xFF, 0xFF});
    texture.Create("big", TEXTUREFORMAT_A8R8G8B8, 4, 4, TEXTUREKIND_NORMAL, true);
    // Empties the log so that the exact comparison below sees only the messages of the copy.
    Lines();

    // The source's missing planes are made before the sizes are compared, so they stay behind even
    // though the copy is refused. The destination is neither written nor marked.
    texture.CopyFrom(&source, TEXTURECHANNEL_ALL, TEXTURECHANNEL_ALL, TEXTURERESAMPLING_OFF);
    std::vector<std::string> expected = {
        "big[TEXTURE]: Warning: Texture 'small' has no Channel Data! Channel data created.",
        "big[TEXTURE]: Warning: Copy from 'small' failed! Resampling needed.",
    };
    EXPECT_EQ(Lines(), expected);
    EXPECT_FALSE(texture.IsModified());
    EXPECT_EQ(texture.GetChannelData()[TEXTURECHANNEL_R][0], 0.0f);
    ASSERT_TRUE(source.HasChannelData());

    texture.CopyFrom(&source, TEXTURECHANNEL_ALL, TEXTURECHANNEL_ALL, TEXTURERESAMPLING_POINT);
    EXPECT_TRUE(texture.IsModified());
    const float* red = texture.GetChannelData()[TEXTURECHANNEL_R];
    // Each source texel covers a 2 x 2 block. Index 6 is column 2 of row 1, which halves to source
    // texel (1, 0), and its 0x80 is 0.5.
    const float expectRed[16] = {0.25f, 0.25f, 0.5f,         0.5f,        0.25f,        0.25f,
                                 0.5f,  0.5f,  0.75f,        0.75f,       255.0f / 256, 255.0f / 256,
                                 0.75f, 0.75f, 255.0f / 256, 255.0f / 256};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(red[i], expectRed[i]) << i;
    EXPECT_EQ(texture.GetChannelData()[TEXTURECHANNEL_A][9], 255.0f / 256);

    // linear: between the corners, and the corners themselves
    texture.CopyFrom(&source, TEXTURECHANNEL_R, TEXTURECHANNEL_G, TEXTURERESAMPLING_LINEAR);
    // The corners of both textures coincide in linear resampling, so the first and last values are
    // exactly those of the source.
    const float* green = texture.GetChannelData()[TEXTURECHANNEL_G];
    EXPECT_FLOAT_EQ(green[0], 0.25f);
    EXPECT_FLOAT_EQ(green[15], 255.0f / 256);
    // Point sampling would give 0.25 here, so a value strictly between the neighbours shows that
    // blending took place.
    EXPECT_GT(green[1], 0.25f);
    EXPECT_LT(green[1], 0.5f);
    // Blending must stay within the range of the source values and never overshoot them.
    for (int i = 0; i < 16; i++)
        EXPECT_TRUE(green[i] >= 0.25f && green[i] <= 1.0f) << i;

    // a smaller destination by point: every other texel
    cTexture tiny;
    tiny.Create("tiny", TEXTUREFORMAT_A8, 1, 1, TEXTUREKIND_NORMAL, true);
    tiny.CopyFrom(&source, TEXTURECHANNEL_R, TEXTURECHANNEL_A, TEXTURERESAMPLING_POINT);
    // The single texel takes the source's top left one, 0x40 or 0.25, and not an average of the
    // four.
    EXPECT_EQ(tiny.GetChannelData()[TEXTURECHANNEL_A][0], 0.25f);
}

TEST_F(Texture, CreateAgainStartsOver)
{
    texture.Create("first", TEXTUREFORMAT_A8R8G8B8, 8, 8, TEXTUREKIND_DYNAMIC, true);
    // Prepared on purpose, so that a default pool resource exists that the second Create has to
    // release.
    texture.Prepare();
    Lines();
    texture.Create("second", TEXTUREFORMAT_A8, 4, 2, TEXTUREKIND_NORMAL, false);
    // The warning still carries the old name, as it comes before the new one is stored. An unknown
    // format, checked below, is reported under the new name.
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"first[TEXTURE]: Warning: Texture already exists. Overwriting."});
    EXPECT_EQ(texture.GetName(), cString("second"));
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    EXPECT_FALSE(texture.HasChannelData());
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_NORMAL);
    texture.Prepare();
    D3DSURFACE_DESC desc = {};
    texture.GetD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_A8);
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 0u); // the dynamic one is gone

    // a format outside the table gives no format, and nothing is read or written for it
    texture.Create("odd", TextureFormat(-1), 4, 4, TEXTUREKIND_NORMAL, true);
    EXPECT_EQ(texture.GetFormat(), TEXTUREFORMAT_NONE);
    // Channel planes were requested, but without a format the clear and the upload must simply do
    // nothing.
    texture.ClearTexture(0xFFFFFFFFu);
    texture.UploadChannels();
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    std::vector<std::string> unknown = Matching(Lines(), "Unknown texture format -1");
    ASSERT_EQ(unknown.size(), 1u);
    // A reverse search limited to position 0 is a test for a prefix.
    EXPECT_EQ(unknown[0].rfind("odd[TEXTURE]: ", 0), 0u) << unknown[0]; // under the name it is given
}

TEST_F(Texture, LockGivesTheSurfaceRun)
{
    texture.Create("t", TEXTUREFORMAT_A8R8G8B8, 5, 3, TEXTUREKIND_DYNAMIC, false);
    // Lock prepares the texture itself, so no Prepare call is needed before it.
    TextureSurface surface = texture.Lock(false);
    EXPECT_TRUE(texture.IsPrepared());
    EXPECT_TRUE(surface.locked);
    ASSERT_NE(surface.bits, nullptr);
    EXPECT_EQ(surface.format, TEXTUREFORMAT_A8R8G8B8);
    EXPECT_EQ(surface.width, 5);
    EXPECT_EQ(surface.height, 3);
    EXPECT_EQ(surface.bytesPerTexel, 4);
    // Five texels of 4 bytes need 20 bytes, and the device may pad the row beyond that. Code that
    // walks the rows has to step by the pitch.
    EXPECT_GE(surface.pitch, 20);
    EXPECT_EQ(texture.Unlock(), D3D_OK);
    // The second call has no lock left to undo, and the device's error is passed on to the caller.
    EXPECT_EQ(texture.Unlock(), D3DERR_INVALIDCALL);

    IDirect3DSurface9* level = texture.GetSurface();
    ASSERT_NE(level, nullptr);
    // The surface comes with a reference that belongs to the caller; keeping it would hold the
    // device texture alive.
    level->Release();

    // a render target cannot be locked: no bits, nothing converted
    cTexture target;
    target.Create("rt", TEXTUREFORMAT_A8R8G8B8, 4, 4, TEXTUREKIND_RENDERTARGET, true);
    target.ClearChannel(TEXTURECHANNEL_ALL, 0.5f);
    EXPECT_EQ(target.Lock(true).bits, nullptr);
    target.DownloadChannels();
    EXPECT_EQ(target.GetChannelData()[TEXTURECHANNEL_R][0], 0.5f);
    target.UploadChannels();
    // The upload could not write, so the mark stays and the planes are not taken for uploaded.
    EXPECT_TRUE(target.IsModified());
    EXPECT_TRUE(Lines().empty());
}

// Losing the device drops only the device texture and keeps what is needed to make it again.
// Release takes away the planes and the kind as well.
TEST_F(Texture, ReleaseAndDeviceLoss)
{
    texture.Create("t", TEXTUREFORMAT_A8R8G8B8, 8, 8, TEXTUREKIND_RENDERTARGET, true);
    texture.Prepare();
    IDirect3DTexture9* d3d = texture.GetD3DTexture();
    ASSERT_NE(d3d, nullptr);
    texture.OnLostDevice();
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    EXPECT_FALSE(texture.IsPrepared());
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_RENDERTARGET); // kept for the reset
    EXPECT_TRUE(texture.HasChannelData());
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 0u);
    texture.Prepare();
    ASSERT_NE(texture.GetD3DTexture(), nullptr);

    // a reference held elsewhere is reported
    texture.GetD3DTexture()->AddRef();
    // The pointer is saved because the texture forgets it in Release, and the test still has a
    // reference to give back.
    IDirect3DTexture9* held = texture.GetD3DTexture();
    texture.Release();
    // The number is what remains after the texture has dropped its own reference, here the one
    // added by the test.
    EXPECT_EQ(Lines(), std::vector<std::string>{"t[TEXTURE]: References remained: 1"});
    held->Release();
    EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    EXPECT_FALSE(texture.HasChannelData());
    EXPECT_FALSE(texture.IsPrepared());
    // The kind is back at that of a new texture, so a later Prepare would warn and make nothing
    // until Create is called again.
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_TEMPORARY);

    // a texture released while locked is unlocked first
    cTexture locked;
    locked.Create("l", TEXTUREFORMAT_A8R8G8B8, 2, 2, TEXTUREKIND_NORMAL, false);
    locked.Lock(false);
    locked.Release();
    // The fixture's own texture was a render target and is already released, so this count would
    // show a leak of the locked one alone.
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_MANAGED), 0u);
    EXPECT_TRUE(Lines().empty());
}

} // namespace
