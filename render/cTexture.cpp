/*
 * Holds a texture in up to two forms: a Direct3D texture and, on request, one float plane per
 * channel on the processor side. Create only records format, size and kind; Prepare makes the
 * Direct3D texture, and Lock calls it when needed. DownloadChannels fills the planes from the
 * texels and UploadChannels writes them back, while the clearing and copying methods work on
 * planes alone and set the modified flag, so their result reaches the texture with the next
 * upload. LoadVtx and LoadImage check a file before they let Create replace the old contents.
 */
#include "render/cTexture.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "platform/files.h"
#include "render/StbImage.h"
#include "render/cRenderer.h"

#include <stb/stb_image.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

const float kByteToFloat = 0.00390625f; // 1 / 256: planes hold 0 to 255/256
const int32_t kImageTextureSize = 1024; // the least width and height of a texture made from an image file

// the channel count of a format; the renderer's table when it has been filled, else the same fixed values
int32_t FormatChannels(TextureFormat format)
{
    static const int32_t fixed[4] = {0, 1, 4, 4};
    if (format < TEXTUREFORMAT_NONE || format > TEXTUREFORMAT_A8R8G8B8) return 0;
    const RendererCaps& caps = cRenderer::GetCaps();
    // A zero entry for the four-byte format shows that the renderer has not filled its table yet,
    // so textures created before that still get a channel count.
    if (caps.bytesPerTexel[TEXTUREFORMAT_A8R8G8B8] == 0) return fixed[format];
    return caps.bytesPerTexel[format];
}

D3DFORMAT DeviceFormat(TextureFormat format)
{
    // The format indexes the table directly, so values outside the enumeration, such as -1, must
    // be turned away first.
    if (format < TEXTUREFORMAT_NONE || format > TEXTUREFORMAT_A8R8G8B8) return D3DFMT_UNKNOWN;
    return cRenderer::GetCaps().textureFormats[format];
}

// a plane value as a texel byte: truncated toward zero, then clamped to 0..255 (NaN gives 0)
uint8_t ToByte(float value)
{
    // The factor is the inverse of kByteToFloat, so bytes survive the round trip: 200 becomes
    // 0.78125 and then 200 again. A plane value of 1.0 scales to 256 and is held at 255.
    float scaled = value * 256.0f;
    // The comparison is negated so that NaN, which fails every ordered comparison, ends here and
    // not in the cast to int, which is undefined for it.
    if (!(scaled >= 1.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(int(scaled));
}

uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    // Built from single bytes, so the source needs no alignment and the host's byte order does not
    // matter.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

float* AllocatePlane(size_t count, int line)
{
    size_t bytes = count * sizeof(float);
    // An empty texture still asks for one float, so that its plane is not mistaken for a missing
    // one. The planes start at zero.
    float* plane =
        static_cast<float*>(cMemoryPool::Get().Alloc(bytes ? bytes : sizeof(float), "cTexture", line));
    if (plane && bytes) std::memset(plane, 0, bytes);
    return plane;
}

void FreePlane(float*& plane)
{
    if (plane) cMemoryPool::Get().Free(plane);
    plane = nullptr;
}

// bilinear sample of a plane at texel-centre coordinates
float SampleLinear(const float* plane, int32_t width, int32_t height, float x, float y)
{
    if (x < 0.0f) x = 0.0f;
    if (y < 0.0f) y = 0.0f;
    int32_t x0 = int32_t(x);
    int32_t y0 = int32_t(y);
    if (x0 > width - 1) x0 = width - 1;
    if (y0 > height - 1) y0 = height - 1;
    // The last column and row pair with themselves, so no read leaves the plane: at width 4 and x
    // = 3.5 both neighbours are column 3.
    int32_t x1 = x0 + 1 < width ? x0 + 1 : x0;
    int32_t y1 = y0 + 1 < height ? y0 + 1 : y0;
    float fx = x - float(x0);
    float fy = y - float(y0);
    if (fx > 1.0f) fx = 1.0f;
    if (fy > 1.0f) fy = 1.0f;
    float top = plane[size_t(y0) * width + x0] * (1.0f - fx) + plane[size_t(y0) * width + x1] * fx;
    float bottom = plane[size_t(y1) * width + x0] * (1.0f - fx) + plane[size_t(y1) * width + x1] * fx;
    return top * (1.0f - fy) + bottom * fy;
}

uint32_t ReadLittleEndian16(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

// a picture file beside the program, whole; false when it cannot be read
bool ReadWholeFile(const cString& path, std::vector<uint8_t>& bytes)
{
    std::string diskPath = platform::ResolvePath(path.CStr());
    HANDLE handle = CreateFileA(diskPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(handle, nullptr);
    // The limit is the largest int, because LoadImage passes the length to the decoder as an int.
    bool read = size != INVALID_FILE_SIZE && size <= 0x7FFFFFFFu;
    if (read)
    {
        bytes.resize(size);
        DWORD got = 0;
        // An empty file counts as read and gives an empty vector; a read that returns fewer bytes
        // than the file size is a failure.
        read = size == 0 || (ReadFile(handle, bytes.data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(handle);
    return read;
}

// The fewest bytes a file of its format can hold a picture of this size in. The decoder makes up whatever a
// file cut short lacks, so a shorter file is damaged, not a picture. Packed formats are bounded by their
// best packing: runs of 128 or 255 pixels, deflate's 1032 to 1, two bits for a flat 8 x 8 block, 4096
// pixels for one code. Formats not known here give 0.
uint64_t LeastImageFileSize(const std::vector<uint8_t>& file, int width, int height)
{
    const uint8_t* b = file.data();
    const size_t n = file.size();
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (n >= 34 && b[0] == 'B' && b[1] == 'M')
    {
        // An uncompressed bitmap needs its pixel offset plus whole rows: 10 pixels of 24 bits are
        // 240 bits, rounded up to 8 units of four bytes, so 32 bytes a row.
        uint32_t compression = ReadLittleEndian32(b + 30);
        uint32_t bits = ReadLittleEndian16(b + 28);
        if (compression == 0) // rows padded to four bytes
            return ReadLittleEndian32(b + 10) + (uint64_t(width) * bits + 31) / 32 * 4 * uint64_t(height);
        return pixels / 128;
    }
    if (n >= 26 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
    {
        // Indexed by the PNG colour type. Types 1 and 5 do not exist; their 0 is counted as one
        // channel below, as is a type above 6, which keeps the estimate low.
        static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        int depth = b[24];
        int kind = b[25] < 7 ? channels[b[25]] : 1;
        // Each row carries one filter byte ahead of its samples. For 100 x 200 in 8 bit RGB a row
        // is 301 bytes, the picture 60200, and the least file 58 bytes.
        uint64_t row = (uint64_t(width) * (kind ? kind : 1) * depth + 7) / 8 + 1;
        return row * uint64_t(height) / 1032;
    }
    // Sizes are rounded up to whole blocks and only one component is counted: 1024 x 768 is 128 *
    // 96 blocks, which at two bits each need 3072 bytes.
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return (uint64_t(width) + 7) / 8 * ((uint64_t(height) + 7) / 8) / 4;
    if (n >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return pixels / 4096;
    // Targa comes last because it has no signature; a file of a known format must be recognised
    // before its bytes are read as such a header.
    if (n >= 18)
    {
        // no magic number: a header that gives the decoded size says it is one
        if (int(ReadLittleEndian16(b + 12)) != width || int(ReadLittleEndian16(b + 14)) != height) return 0;
        int type = b[2];
        uint64_t bytesPerPixel = (uint64_t(b[16]) + 7) / 8;
        // The pixels follow the 18 byte header, the identification text and, if there is one, the
        // colour map with its entries rounded up to whole bytes.
        uint64_t head =
            18 + uint64_t(b[0]) + (b[1] ? ReadLittleEndian16(b + 5) * ((uint64_t(b[7]) + 7) / 8) : 0);
        if (type >= 1 && type <= 3) return head + pixels * bytesPerPixel;
        // Run-length types need at least one packet for 128 pixels, a count byte and one pixel:
        // 1000 pixels of 24 bits take 8 packets of 4 bytes, so 32.
        if (type >= 9 && type <= 11) return head + (pixels + 127) / 128 * (1 + bytesPerPixel);
    }
    return 0;
}

} // namespace

cTexture::cTexture()
    : direct3DTexture(nullptr), surface{TEXTUREFORMAT_NONE, 0, 0, false, 0, 0, nullptr}, dynamic(false),
      renderTarget(false), imageWidth(0), imageHeight(0), prepared(false), kind(TEXTUREKIND_TEMPORARY),
      hasChannelData(false), channelData{nullptr, nullptr, nullptr, nullptr}, modified(false), keep(false),
      managed(false)
{
    name = "!NULL";
    type = "TEXTURE";
}

cTexture::~cTexture()
{
    Release();
    modelAllocations.Clear();
    materialAllocations.Clear();
    slotUsers.Clear();
}

void cTexture::OnCommand(cCommand*) {}

int32_t cTexture::ChannelCount() const
{
    return FormatChannels(surface.format);
}

size_t cTexture::TexelCount() const
{
    // Both sides are widened before the multiplication, so in a 64 bit build a large texture does
    // not overflow 32 bits.
    return size_t(surface.width) * size_t(surface.height);
}

bool cTexture::Create(const cString& textureName, TextureFormat textureFormat, int32_t textureWidth,
                      int32_t textureHeight, TextureKind textureKind, bool withChannelData)
{
    if (direct3DTexture) Log("Texture already exists. Overwriting.", 2);
    // Release also sets the kind back to temporary, so the new kind can be stored only after this
    // call.
    Release();
    name = textureName; // before any line below names it

    if (textureFormat < TEXTUREFORMAT_NONE || textureFormat > TEXTUREFORMAT_A8R8G8B8)
    {
        // an unknown script word arrives as -1: the texture gets no format rather than a row outside the
        // table
        Log("Unknown texture format " + cString::FromInt(int(textureFormat), 1) + ". No format used.", 3);
        textureFormat = TEXTUREFORMAT_NONE;
    }
    // The order matters: ChannelCount reads the format set here, and AllocateChannelData reads
    // format, width and height. Negative sizes become 0.
    surface.format = textureFormat;
    surface.width = textureWidth > 0 ? textureWidth : 0;
    surface.height = textureHeight > 0 ? textureHeight : 0;
    surface.pitch = 0;
    surface.bits = nullptr;
    surface.locked = false;
    surface.bytesPerTexel = ChannelCount();

    if (withChannelData) AllocateChannelData();
    kind = textureKind;
    return true;
}

void cTexture::Prepare()
{
    if (prepared) return;
    // Set before the attempt and kept when the creation fails, so Lock does not try again on each
    // call. Release and OnLostDevice clear it.
    prepared = true;

    UINT levels = 1;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    switch (kind)
    {
    case TEXTUREKIND_NORMAL:
        break;
    // Direct3D derives the smaller levels from the top one, so the code here writes level 0 only.
    case TEXTUREKIND_MIPMAPPED:
        usage = D3DUSAGE_AUTOGENMIPMAP;
        break;
    // Dynamic textures and render targets live in the default pool, which does not survive a lost
    // device; their Direct3D texture has to be released before a device reset.
    case TEXTUREKIND_DYNAMIC:
        usage = D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
        dynamic = true;
        break;
    case TEXTUREKIND_RENDERTARGET:
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
        renderTarget = true;
        break;
    case TEXTUREKIND_SYSTEMMEMORY:
        pool = D3DPOOL_SYSTEMMEM;
        break;
    case TEXTUREKIND_TEMPORARY:
        ::Log("Texture " + name + ": Warning! Temporary textures cannot be prepared for rendering.", 0);
        // A temporary texture has no Direct3D side. The mark is taken back, so it stays unprepared
        // and a later call warns again.
        prepared = false;
        return;
    default:
        return;
    }

    IDirect3DDevice9* device = cRenderer::GetDevice();
    IDirect3DTexture9* created = nullptr;
    // The starting value is a failure code, so having no device takes the same path as a failed
    // CreateTexture.
    HRESULT result = D3DERR_INVALIDCALL;
    if (device)
        result = device->CreateTexture(UINT(surface.width), UINT(surface.height), levels, usage,
                                       DeviceFormat(surface.format), pool, &created, nullptr);
    if (FAILED(result) || !created)
    {
        Log("Texture cannot be prepared for rendering.", 0);
        direct3DTexture = nullptr;
        return;
    }
    direct3DTexture = created;
}

TextureSurface cTexture::Lock(bool readOnly)
{
    // Locks do not nest: a second call gets the same surface, and the first Unlock ends it for
    // both callers. Success shows only in the bits, which stay null when there was no texture or
    // the lock failed, so callers test them before use.
    if (surface.locked) return surface;
    if (!prepared) Prepare();
    if (!direct3DTexture) return surface; // nothing to lock: bits stay null
    D3DLOCKED_RECT rect = {};
    if (SUCCEEDED(direct3DTexture->LockRect(0, &rect, nullptr, readOnly ? D3DLOCK_READONLY : 0)) &&
        rect.pBits)
    {
        surface.pitch = rect.Pitch;
        surface.bits = static_cast<uint8_t*>(rect.pBits);
        surface.locked = true;
    }
    return surface;
}

HRESULT cTexture::Unlock()
{
    HRESULT result = D3DERR_INVALIDCALL;
    if (direct3DTexture && surface.locked) result = direct3DTexture->UnlockRect(0);
    // The surface is cleared even when nothing was locked or the unlock failed, so the loaders can
    // call this without asking whether Lock worked.
    surface.pitch = 0;
    surface.bits = nullptr;
    surface.locked = false;
    return result;
}

IDirect3DSurface9* cTexture::GetSurface()
{
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference, so the caller has to release the surface. An unprepared
    // texture gives null; it is not prepared here.
    if (direct3DTexture && FAILED(direct3DTexture->GetSurfaceLevel(0, &level))) level = nullptr;
    return level;
}

void cTexture::ReleaseD3DTexture()
{
    if (!direct3DTexture) return;
    // The lock is ended first so that the surface keeps no pointer into memory that goes with the
    // texture.
    if (surface.locked) Unlock();
    ULONG remaining = direct3DTexture->Release();
    if (remaining > 0) Log("References remained: " + cString::FromInt(int(remaining), 1), 0);
    direct3DTexture = nullptr;
}

void cTexture::Release()
{
    // Name, format, size and image size are left as they are; only the planes, the Direct3D
    // texture and the kind are given up.
    FreeChannelData();
    ReleaseD3DTexture();
    prepared = false;
    kind = TEXTUREKIND_TEMPORARY;
}

void cTexture::OnLostDevice()
{
    if (!prepared) return;
    // Kind, format, size and planes are kept, so the next Prepare or Lock can make the texture
    // again on the restored device.
    prepared = false;
    ReleaseD3DTexture();
}

void cTexture::AllocateChannelData()
{
    // A second allocation would overwrite the plane pointers and leak the blocks, so the existing
    // planes stay.
    if (hasChannelData)
    {
        Log("ChannelData already exists.", 2);
        return;
    }
    // Only as many planes as the format has channels are made: an A8 texture uses plane 0 and the
    // other three stay null.
    int32_t channels = ChannelCount();
    for (int32_t c = 0; c < channels; c++)
        channelData[c] = AllocatePlane(TexelCount(), 67);
    hasChannelData = true;
}

void cTexture::FreeChannelData()
{
    for (float*& plane : channelData)
        FreePlane(plane);
    hasChannelData = false;
}

void cTexture::DownloadChannels()
{
    if (!hasChannelData) return;
    Lock(true);
    if (!surface.bits) return; // no texels to read: the planes keep what they hold
    const int32_t width = surface.width;
    for (int32_t y = 0; y < surface.height; y++)
    {
        // Rows are found by the pitch, which may be larger than the row's texels; the planes have
        // no such gap and use the width.
        const uint8_t* row = surface.bits + size_t(y) * surface.pitch;
        size_t base = size_t(y) * width;
        if (surface.bytesPerTexel == 1)
        {
            for (int32_t x = 0; x < width; x++)
                channelData[0][base + x] = float(row[x]) * kByteToFloat;
        }
        else if (surface.bytesPerTexel == 4)
        {
            // The planes run A, R, G, B while the bytes in memory run B, G, R, A, hence 3 - c:
            // plane 0 reads byte 3 and plane 3 reads byte 0.
            for (int32_t x = 0; x < width; x++)
                for (int c = 0; c < 4; c++)
                    channelData[c][base + x] = float(row[x * 4 + 3 - c]) * kByteToFloat;
        }
    }
    Unlock();
    // Planes and texels agree now. Changes made to the planes but not yet uploaded have been
    // overwritten.
    modified = false;
}

void cTexture::UploadChannels()
{
    if (!hasChannelData) return;
    // A writing lock also prepares the texture, so planes filled beforehand can be uploaded
    // without a separate Prepare.
    Lock(false);
    if (!surface.bits) return; // nowhere to write: the planes stay modified
    const int32_t width = surface.width;
    for (int32_t y = 0; y < surface.height; y++)
    {
        uint8_t* row = surface.bits + size_t(y) * surface.pitch;
        size_t base = size_t(y) * width;
        if (surface.bytesPerTexel == 1)
        {
            for (int32_t x = 0; x < width; x++)
                row[x] = ToByte(channelData[0][base + x]);
        }
        else if (surface.bytesPerTexel == 4)
        {
            // The reverse of the mapping in DownloadChannels; both must change together or
            // channels would swap places on a round trip.
            for (int32_t x = 0; x < width; x++)
                for (int c = 0; c < 4; c++)
                    row[x * 4 + 3 - c] = ToByte(channelData[c][base + x]);
        }
    }
    Unlock();
    modified = false;
}

void cTexture::UploadIfModified()
{
    if (hasChannelData && modified) UploadChannels();
}

void cTexture::ClearChannel(int32_t channel, float value)
{
    if (!hasChannelData)
    {
        // The new planes are filled from the texture before one is cleared, so the other channels
        // keep their texels through the next upload.
        AllocateChannelData();
        DownloadChannels();
        Log("No Channel Data. Channel data created. ", 2);
    }
    // An A8 texture has the alpha plane alone, so whichever channel was asked for is redirected to
    // it, even a negative one.
    if (surface.format == TEXTUREFORMAT_A8) channel = TEXTURECHANNEL_A;
    if (channel < 0)
    {
        Log("Unknown channel " + cString::FromInt(int(channel), 1) + ". Nothing cleared.", 3);
        return;
    }
    const size_t count = TexelCount();
    auto fill = [count](float* plane, float v)
    {
        if (plane)
            for (size_t i = 0; i < count; i++)
                plane[i] = v;
    };
    // The values up to B each name one plane. A larger value clears R, G and B and leaves alpha,
    // which is why ClearTexture clears alpha in a call of its own.
    if (channel <= TEXTURECHANNEL_B)
        fill(channelData[channel], value);
    else
        for (int c = TEXTURECHANNEL_R; c <= TEXTURECHANNEL_B; c++)
            fill(channelData[c], value);
    modified = true;
}

void cTexture::ClearTexture(uint32_t colour)
{
    float alpha = float((colour >> 24) & 0xFF) * kByteToFloat;
    if (surface.format == TEXTUREFORMAT_A8)
    {
        ClearChannel(TEXTURECHANNEL_A, alpha);
        return;
    }
    // The colour is packed as ARGB: 0x80FF4000 gives alpha 0.5, red 255/256, green 0.25 and blue
    // 0. The planes are only marked modified; the texels change with the next upload.
    ClearChannel(TEXTURECHANNEL_A, alpha);
    ClearChannel(TEXTURECHANNEL_R, float((colour >> 16) & 0xFF) * kByteToFloat);
    ClearChannel(TEXTURECHANNEL_G, float((colour >> 8) & 0xFF) * kByteToFloat);
    ClearChannel(TEXTURECHANNEL_B, float(colour & 0xFF) * kByteToFloat);
}

void cTexture::CopyFrom(cTexture* source, int32_t sourceChannel, int32_t destinationChannel,
                        int32_t resampling)
{
    if (!source) return;
    // The source can be changed by the copy: without planes it gets them here, filled from its own
    // texels, and keeps them afterwards.
    if (!source->hasChannelData)
    {
        source->AllocateChannelData();
        source->DownloadChannels();
        Log("Texture '" + source->GetName() + "' has no Channel Data! Channel data created.", 2);
    }
    if (!hasChannelData)
    {
        AllocateChannelData();
        DownloadChannels();
        Log("No Channel Data. Channel data created. ", 2);
    }
    if (source->surface.format == TEXTUREFORMAT_A8) sourceChannel = TEXTURECHANNEL_A;
    if (surface.format == TEXTUREFORMAT_A8) destinationChannel = TEXTURECHANNEL_A;

    const int32_t width = surface.width;
    const int32_t height = surface.height;
    const size_t count = TexelCount();
    float* resampled[4] = {nullptr, nullptr, nullptr, nullptr};
    // Reads go through this pointer, which is either the source's own planes or the resized
    // copies, so the channel logic below need not know which.
    float* const* planes = source->channelData;
    if (source->surface.width != width || source->surface.height != height)
    {
        if (resampling == TEXTURERESAMPLING_OFF)
        {
            Log("Copy from '" + source->GetName() + "' failed! Resampling needed.", 3);
            // Nothing has been allocated for resampling at this point, so leaving early leaks
            // nothing.
            return;
        }
        const int32_t sourceWidth = source->surface.width;
        const int32_t sourceHeight = source->surface.height;
        const int planeCount = source->surface.format == TEXTUREFORMAT_A8 ? 1 : 4;
        for (int c = 0; c < planeCount; c++)
        {
            const float* from = source->channelData[c];
            if (!from) continue;
            float* to = resampled[c] = AllocatePlane(count, __LINE__);
            if (!to || sourceWidth == 0 || sourceHeight == 0) continue; // an empty source resamples to zeros
            for (int32_t y = 0; y < height; y++)
                for (int32_t x = 0; x < width; x++)
                {
                    float value;
                    if (resampling == TEXTURERESAMPLING_POINT)
                    {
                        // Point sampling takes the texel at the scaled position, rounded down:
                        // from 4 rows to 8, row 5 reads 2.5 and so row 2. The clamps below cover
                        // float rounding at the far edge.
                        int32_t sy = int32_t(float(sourceHeight) * float(y) / float(height));
                        int32_t sx = int32_t(float(sourceWidth) * float(x) / float(width));
                        if (sx > sourceWidth - 1) sx = sourceWidth - 1;
                        if (sy > sourceHeight - 1) sy = sourceHeight - 1;
                        value = from[size_t(sy) * sourceWidth + sx];
                    }
                    else
                    {
                        // any other mode filters linearly between the four nearest texel centres
                        float sx = (float(x) + 0.5f) * float(sourceWidth) / float(width) - 0.5f;
                        // The halves align texel centres. From 4 rows to 8, row 3 lands at 1.25,
                        // three parts row 1 and one part row 2; row 0 lands at -0.25 and is
                        // clamped to 0.
                        float sy = (float(y) + 0.5f) * float(sourceHeight) / float(height) - 0.5f;
                        value = SampleLinear(from, sourceWidth, sourceHeight, sx, sy);
                    }
                    to[size_t(y) * width + x] = value;
                }
        }
        planes = resampled;
    }

    float* const* dest = channelData;
    auto copy = [count](float* to, const float* from)
    {
        // memmove allows source and destination to be the same plane, as when a texture is copied
        // onto itself. Missing planes are skipped.
        if (to && from) std::memmove(to, from, count * sizeof(float));
    };
    const bool sourceSingle = sourceChannel >= TEXTURECHANNEL_A && sourceChannel <= TEXTURECHANNEL_B;
    const bool destSingle = destinationChannel >= TEXTURECHANNEL_A && destinationChannel <= TEXTURECHANNEL_B;
    if (sourceSingle)
    {
        const float* from = planes[sourceChannel];
        if (destSingle)
            copy(dest[destinationChannel], from);
        else if (destinationChannel == TEXTURECHANNEL_COLOR || destinationChannel == TEXTURECHANNEL_ALL)
        {
            // One plane spread over several: colour starts at red and keeps the destination's
            // alpha, all starts at plane 0 and replaces it too.
            for (int c = destinationChannel == TEXTURECHANNEL_ALL ? 0 : 1; c < 4; c++)
                copy(dest[c], from);
        }
    }
    else if ((sourceChannel == TEXTURECHANNEL_COLOR || sourceChannel == TEXTURECHANNEL_ALL) && destSingle)
    {
        float* to = dest[destinationChannel];
        const float* r = planes[TEXTURECHANNEL_R];
        const float* g = planes[TEXTURECHANNEL_G];
        const float* b = planes[TEXTURECHANNEL_B];
        const float* alpha = dest[TEXTURECHANNEL_A];
        if (to && r && g && b && (sourceChannel == TEXTURECHANNEL_COLOR || alpha))
        {
            for (size_t i = 0; i < count; i++)
            {
                // The three colours count equally: 0.5, 0.25 and 0.75 give 0.5.
                float average = (r[i] + g[i] + b[i]) / 3.0f;
                to[i] = sourceChannel == TEXTURECHANNEL_COLOR ? average : average * alpha[i];
            }
        }
    }
    else if (sourceChannel >= TEXTURECHANNEL_COLOR && destinationChannel >= TEXTURECHANNEL_COLOR)
    {
        // colour into colour or all, and all into colour, move R, G and B; all into all moves alpha too
        bool withAlpha = sourceChannel >= TEXTURECHANNEL_ALL && destinationChannel >= TEXTURECHANNEL_ALL;
        for (int c = withAlpha ? 0 : 1; c < 4; c++)
            copy(dest[c], planes[c]);
    }

    // The resized copies can go only now, since planes may point at them until the last copy is
    // done.
    for (float*& plane : resampled)
        FreePlane(plane);
    modified = true;
}

float cTexture::GetUScale() const
{
    // a created texture has no image part: the whole texture is the image, which also keeps an image
    // width of 0 from wrapping around as an unsigned value
    uint32_t width = uint32_t(surface.width);
    if (width == 0) return 0.0f;
    uint32_t image = imageWidth > 0 ? uint32_t(imageWidth) : width;
    // The scale ends at the start of the image's last texel: an image 640 wide in a texture of
    // 1024 gives 639 / 1024, about 0.624. A texture without width has returned 0 above, which
    // avoids the division by zero.
    return float(double(image - 1) / double(width));
}

float cTexture::GetVScale() const
{
    uint32_t height = uint32_t(surface.height);
    if (height == 0) return 0.0f;
    // Same rule as for the width: an image height of 0 means that the whole texture is the image.
    uint32_t image = imageHeight > 0 ? uint32_t(imageHeight) : height;
    return float(double(image - 1) / double(height));
}

// A false result leaves the old texture as it was, because the members are first touched after the
// last check. True means that the file was sound, even if the Direct3D texture could not be made.
bool cTexture::LoadVtx(const cString& file, const cString& textureName, TextureKind textureKind,
                       bool withChannelData)
{
    cFileSystem* fileSystem = cFileSystem::GetFileSystem();
    if (!fileSystem) return false;
    cString path = "Textures/" + file + ".vtx";
    cFS_File* input = fileSystem->Open(path);
    if (!input->Exists())
    {
        // A file that does not exist still has to be handed back to the file system, as on the
        // other ways out.
        fileSystem->Close(input);
        return false;
    }

    // the header is trusted only as far as the file goes: positive texture sizes, image sizes that are not
    // negative, and every texel present
    int32_t header[4] = {0, 0, 0, 0};
    bool sound = input->GetSize() >= 16 && input->GetBuffer();
    if (sound)
    {
        uint8_t bytes[16];
        input->Read(16, bytes);
        for (int i = 0; i < 4; i++)
            header[i] = int32_t(ReadLittleEndian32(bytes + 4 * i));
        // The room is counted in texels of four bytes after the 16 byte header: 256 x 256 needs
        // 65536 of them. The signs are tested before the product, so the conversions to unsigned
        // cannot turn a negative size into a huge one.
        uint64_t texelRoom = (uint64_t(input->GetSize()) - 16) / 4;
        sound = header[0] > 0 && header[1] > 0 && header[2] >= 0 && header[3] >= 0 &&
                uint64_t(header[0]) * uint64_t(header[1]) <= texelRoom;
    }
    if (!sound)
    {
        ::Log("Cannot load texture '" + textureName + "'. File '" + path + "' is damaged.", 3);
        fileSystem->Close(input);
        return false;
    }
    const int32_t width = header[0];
    const int32_t height = header[1];
    // Create leaves the image size alone, so it may be set before that call.
    imageWidth = header[2];
    imageHeight = header[3];

    const size_t byteCount = size_t(width) * size_t(height) * 4;
    uint8_t* texels = static_cast<uint8_t*>(cMemoryPool::Get().Alloc(byteCount, "cTexture", 263));
    input->Read(uint32_t(byteCount), texels);

    Create(textureName, TEXTUREFORMAT_A8R8G8B8, width, height, textureKind, withChannelData);
    // A temporary texture gets its texels straight into the planes, or nowhere if no planes were
    // asked for; the other kinds go through the Direct3D texture.
    if (kind == TEXTUREKIND_TEMPORARY)
    {
        if (hasChannelData)
            for (size_t i = 0; i < size_t(width) * size_t(height); i++)
                for (int c = 0; c < 4; c++)
                    channelData[c][i] = float(texels[i * 4 + 3 - c]) * kByteToFloat;
    }
    else
    {
        Prepare();
        Lock(false);
        // Copied row by row because the pitch can differ from width * 4. The file holds texels in
        // the same B, G, R, A order as the locked memory.
        if (surface.bits)
            for (int32_t y = 0; y < height; y++)
                std::memcpy(surface.bits + size_t(y) * surface.pitch, texels + size_t(y) * width * 4,
                            size_t(width) * 4);
        Unlock();
        // This comes after Unlock because DownloadChannels takes and ends a lock of its own.
        if (hasChannelData) DownloadChannels();
    }

    cMemoryPool::Get().Free(texels);
    fileSystem->Close(input);
    return true;
}

// The checks run from the raw bytes through the header to the decoded picture, and Create follows
// the last of them, so a false result leaves the old texture untouched.
bool cTexture::LoadImage(const cString& path, const cString& textureName)
{
    // the header is read first: a few bytes can promise a picture of gigabytes, or one the file cannot hold
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) return false;
    if (!JpegHuffmanTablesFit(file.data(), file.size()) || !PngChunksFit(file.data(), file.size()) ||
        !PnmHeaderFits(file.data(), file.size()))
    {
        ::Log("Cannot load texture '" + textureName + "'. File '" + path + "' is damaged.", 3);
        return false;
    }
    // The call returns the new length, so the vector is cut to it before the decoder or the size
    // check sees the data.
    file.resize(DropEmptyPngData(file.data(), file.size()));
    int pictureWidth = 0;
    int pictureHeight = 0;
    int components = 0;
    // This reads the header only and decodes nothing, so the size can be judged before memory for
    // the pixels is taken.
    if (!stbi_info_from_memory(file.data(), int(file.size()), &pictureWidth, &pictureHeight, &components))
        return false;
    if (pictureWidth <= 0 || pictureHeight <= 0) return false;
    // A value of 0, as when the capabilities are not filled in, means that no upper limit is
    // applied.
    const int32_t largest = int32_t(cRenderer::GetCaps().maxTextureSize);
    const cString size = cString::FromInt(pictureWidth, 1) + " x " + cString::FromInt(pictureHeight, 1);
    if (largest > 0 && (pictureWidth > largest || pictureHeight > largest))
    {
        ::Log("Cannot load texture '" + textureName + "'. The " + size + " picture of '" + path +
                  "' is larger than the largest texture.",
              3);
        return false;
    }
    // The decoder would fill in what a truncated file lacks, so the length is compared before it
    // runs.
    if (file.size() < LeastImageFileSize(file, pictureWidth, pictureHeight))
    {
        ::Log("Cannot load texture '" + textureName + "'. File '" + path + "' is too short for its " + size +
                  " picture.",
              3);
        return false;
    }

    // The last argument asks for four channels whatever the file holds, so each pixel below is R,
    // G, B, A.
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), int(file.size()), &pictureWidth, &pictureHeight, &components, 4);
    // Swapping with an empty vector gives the file's memory back before the texture is made; clear
    // would keep the capacity.
    std::vector<uint8_t>().swap(file);
    if (!pixels) return false;
    if (pictureWidth <= 0 || pictureHeight <= 0)
    {
        stbi_image_free(pixels);
        return false;
    }

    // Each side grows to at least 1024 on its own: a 640 x 480 picture gets 1024 x 1024, one of
    // 2000 x 500 gets 2000 x 1024. The picture is not stretched.
    const int32_t width = pictureWidth > kImageTextureSize ? pictureWidth : kImageTextureSize;
    const int32_t height = pictureHeight > kImageTextureSize ? pictureHeight : kImageTextureSize;
    Create(textureName, TEXTUREFORMAT_A8R8G8B8, width, height, TEXTUREKIND_MIPMAPPED, false);
    // The picture's own size is kept for GetUScale and GetVScale, which tell how much of the
    // larger texture it covers.
    imageWidth = pictureWidth;
    imageHeight = pictureHeight;

    Prepare();
    Lock(false);
    if (surface.bits)
    {
        for (int32_t y = 0; y < height; y++)
        {
            uint8_t* row = surface.bits + size_t(y) * surface.pitch;
            for (int32_t x = 0; x < width; x++)
            {
                uint8_t* texel = row + size_t(x) * 4;
                // The picture sits in the top left corner. The texels outside it become opaque
                // white, so that no uninitialised memory shows up at its edges or in the smaller
                // levels.
                if (x < pictureWidth && y < pictureHeight)
                {
                    const stbi_uc* pixel = pixels + (size_t(y) * pictureWidth + x) * 4;
                    // The decoder delivers R, G, B, A and the texture stores B, G, R, A, so red
                    // and blue change places.
                    texel[0] = pixel[2];
                    texel[1] = pixel[1];
                    texel[2] = pixel[0];
                    texel[3] = pixel[3];
                }
                else
                    std::memset(texel, 0xFF, 4);
            }
        }
    }
    Unlock();
    // The decoder's buffer is freed whether or not the lock worked, and the result is true in both
    // cases.
    stbi_image_free(pixels);
    return true;
}
