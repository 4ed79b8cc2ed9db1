// The Direct3D 9 side of the platform contract: the calls, records and documented values the renderer uses.
// Interfaces are abstract classes, so every backend implements the same set; the headless backend keeps
// textures in memory and records every state and draw for tests. It draws no pixel and opens no display.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <vector>

#define D3D_SDK_VERSION 32
#define D3DADAPTER_DEFAULT 0

typedef DWORD D3DCOLOR;
// Each channel is cut to its low byte, so 256 becomes 0 instead of saturating. D3DCOLOR_ARGB(0x80,
// 255, 0, 16) gives 0x80FF0010.
#define D3DCOLOR_ARGB(a, r, g, b)                                                                            \
    ((D3DCOLOR)((((a)&0xff) << 24) | (((r)&0xff) << 16) | (((g)&0xff) << 8) | ((b)&0xff)))
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)

// result codes: facility 0x876 with the documented code numbers
#define MAKE_D3DHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define D3D_OK S_OK
// Code 2072 is 0x818, so the whole result is 0x88760818. The top bit is set, which is what makes
// FAILED true for it and for the other errors below.
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// The device can't be reset yet. The caller keeps polling TestCooperativeLevel until the answer
// changes to D3DERR_DEVICENOTRESET, and only then tries Reset.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)

// Channel names run from the highest bits down, so an A8R8G8B8 pixel lies in little-endian memory
// as the bytes blue, green, red, alpha. Code that fills locked pixels by bytes must follow that
// order, not the order of the name.
enum D3DFORMAT : DWORD
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    // Has the bit layout of A8R8G8B8, but the top byte carries no alpha, so a reader must not rely
    // on its value.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    // Red sits in the lowest byte here, so converting to or from A8R8G8B8 means swapping red and
    // blue while alpha and green stay in place.
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    // Two bytes an index, which reaches vertices 0 to 65535 before the base vertex is added;
    // larger ranges need D3DFMT_INDEX32 and twice the index memory.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

enum D3DPOOL : DWORD
{
    // Contents are lost with the device. The owner has to release these resources before Reset and
    // create and fill them again afterwards.
    D3DPOOL_DEFAULT = 0,
    // The runtime keeps a system-memory copy and restores the resource from it, so it lives
    // through a Reset. This pool can't be combined with D3DUSAGE_DYNAMIC.
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Render targets have to be in D3DPOOL_DEFAULT, so they are among the resources to release before
// a Reset.
#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_DYNAMIC 0x00000200u
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400u

#define D3DLOCK_READONLY 0x00000010u
#define D3DLOCK_NOSYSLOCK 0x00000800u
// A promise by the caller not to touch vertices or indices that earlier draws may still be
// reading. It suits appending to a dynamic buffer; breaking the promise can corrupt those draws.
#define D3DLOCK_NOOVERWRITE 0x00001000u
// The old contents are given up, so the caller must write again whatever later draws need. A
// dynamic buffer typically uses this when it wraps to its start and NOOVERWRITE in between.
#define D3DLOCK_DISCARD 0x00002000u

enum D3DDEVTYPE : DWORD
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

// Without this flag Direct3D may put the x87 unit in single precision on the calling thread, and
// double arithmetic elsewhere in a 32-bit program then loses digits.
#define D3DCREATE_FPU_PRESERVE 0x00000002u
#define D3DCREATE_MULTITHREADED 0x00000004u
#define D3DCREATE_PUREDEVICE 0x00000010u
// Software, hardware and mixed vertex processing exclude one another: a device is created with
// exactly one of these three bits.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

enum D3DSWAPEFFECT : DWORD
{
    // After Present the back buffer's contents are undefined, so a frame must be drawn in full and
    // can't build on the one before.
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DMULTISAMPLE_TYPE : DWORD
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
};

#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
// This is the top bit, not a count of refreshes; it turns off waiting for the vertical blank.
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

enum D3DBACKBUFFER_TYPE : DWORD
{
    D3DBACKBUFFER_TYPE_MONO = 0,
};

enum D3DRESOURCETYPE : DWORD
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
// The two texture-generation bits are tested against VertexProcessingCaps, while
// D3DDEVCAPS_HWTRANSFORMANDLIGHT above belongs to DevCaps. The same bit in the other member means
// something else.
#define D3DVTXPCAPS_TEXGEN 0x00000001u
#define D3DVTXPCAPS_TEXGEN_SPHEREMAP 0x00000100u

// The values run from 7 to 209 with gaps, so a table indexed by state needs at least 210 entries.
// SetRenderState takes a plain DWORD whatever the state holds: a switch, an enumerator, a colour
// or the bits of a float.
enum D3DRENDERSTATETYPE : DWORD
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // Takes the bit pattern of a float, not a converted number: 1.0f is passed as 0x3F800000. A
    // plain cast to DWORD would pass 1, a tiny denormal. Fog end and density, point sizes and
    // depth biases work the same way.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_WRAP2 = 130,
    D3DRS_WRAP3 = 131,
    D3DRS_WRAP4 = 132,
    D3DRS_WRAP5 = 133,
    D3DRS_WRAP6 = 134,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // A mask of channels, with red 1, green 2, blue 4 and alpha 8, so 7 writes colour and leaves
    // the target's alpha alone. The masks for targets 1 to 3 don't follow on from here but start
    // at 190.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONDEGREE = 172,
    D3DRS_NORMALDEGREE = 173,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_MINTESSELLATIONLEVEL = 178,
    D3DRS_MAXTESSELLATIONLEVEL = 179,
    D3DRS_ADAPTIVETESS_X = 180,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_ADAPTIVETESS_Z = 182,
    D3DRS_ADAPTIVETESS_W = 183,
    D3DRS_ENABLEADAPTIVETESSELLATION = 184,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // The wrap states come in two runs. D3DRS_WRAP0 + 8 is 136, which is D3DRS_CLIPPING, so sets 8
    // to 15 must be counted from here.
    D3DRS_WRAP8 = 198,
    D3DRS_WRAP9 = 199,
    D3DRS_WRAP10 = 200,
    D3DRS_WRAP11 = 201,
    D3DRS_WRAP12 = 202,
    D3DRS_WRAP13 = 203,
    D3DRS_WRAP14 = 204,
    D3DRS_WRAP15 = 205,
    // While this is false, alpha is blended with the colour factors and operation, and the three
    // alpha states below have no effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // Holds two things in one value: a coordinate set in the low word and one of the D3DTSS_TCI
    // modes above it.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};

// Numbered apart from the texture-stage states: value 1 is D3DSAMP_ADDRESSU here but
// D3DTSS_COLOROP there. The setters take different enum types, so mixing the two is a compile
// error unless a cast hides it.
enum D3DSAMPLERSTATETYPE : DWORD
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    // Names the most detailed level that may be used, counted from the largest: 0 allows the full
    // image and 1 skips it.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};

enum D3DTEXTUREOP : DWORD
{
    // As a colour operation it ends the chain: this stage and the ones after it are not evaluated,
    // so setting it on stage 1 leaves stage 0 alone at work.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // Doubles the product and clamps it at full intensity, so a factor of one half leaves the
    // other argument about unchanged and larger factors brighten it.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
    // This operation and D3DTOP_LERP read a third argument, argument 0. Here it is added to the
    // product of arguments 1 and 2; in LERP it is the weight of argument 1 against argument 2.
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

// texture-stage arguments: a source in the low bits, modifiers above
#define D3DTA_SELECTMASK 0x0000000fu
#define D3DTA_DIFFUSE 0x00000000u
// The result of the previous stage. Stage 0 has none before it and gets the diffuse colour
// instead.
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u
#define D3DTA_SPECULAR 0x00000004u
#define D3DTA_TEMP 0x00000005u
#define D3DTA_CONSTANT 0x00000006u
// A modifier combined with a source by OR: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12 and reads one
// minus the texture value. Masking with D3DTA_SELECTMASK gives back the 2.
#define D3DTA_COMPLEMENT 0x00000010u
#define D3DTA_ALPHAREPLICATE 0x00000020u

// texture-coordinate index: the coordinate set in the low word, the generation mode above
#define D3DTSS_TCI_PASSTHRU 0x00000000u
// With a generation mode the low word no longer supplies coordinates, only the wrap states to use:
// 0x00010001 generates from the normal and wraps like set 1.
#define D3DTSS_TCI_CAMERASPACENORMAL 0x00010000u
#define D3DTSS_TCI_CAMERASPACEPOSITION 0x00020000u
#define D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR 0x00030000u
#define D3DTSS_TCI_SPHEREMAP 0x00040000u

enum D3DTEXTURETRANSFORMFLAGS : DWORD
{
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // A flag added to a count, not a choice of its own. COUNT3 | PROJECTED is 259 and divides the
    // first two coordinates by the third.
    D3DTTFF_PROJECTED = 256,
};

// Factors are multiplied with the source or destination colour before the blend operation joins
// them. SRCALPHA with INVSRCALPHA gives ordinary transparency: at source alpha 0.25 the result is
// a quarter source and three quarters destination.
enum D3DBLEND : DWORD
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};

enum D3DBLENDOP : DWORD
{
    D3DBLENDOP_ADD = 1,
    // Source minus destination; REVSUBTRACT turns the operands round. MIN and MAX compare the two
    // colours without applying the blend factors.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// The new value stands on the left and the stored or reference value on the right. LESSEQUAL as a
// depth test therefore passes a pixel at 0.5 over a stored 0.5, which lets a second pass redraw
// the same surface.
enum D3DCMPFUNC : DWORD
{
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// Names the winding that is thrown away, not the one that is kept: D3DCULL_CCW leaves clockwise
// triangles visible.
enum D3DCULL : DWORD
{
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DFILLMODE : DWORD
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
};

enum D3DSHADEMODE : DWORD
{
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
    D3DSHADE_PHONG = 3,
};

enum D3DFOGMODE : DWORD
{
    D3DFOG_NONE = 0,
    D3DFOG_EXP = 1,
    D3DFOG_EXP2 = 2,
    D3DFOG_LINEAR = 3,
};

enum D3DZBUFFERTYPE : DWORD
{
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
    D3DZB_USEW = 2,
};

enum D3DMATERIALCOLORSOURCE : DWORD
{
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

enum D3DTEXTUREFILTERTYPE : DWORD
{
    // As the mip filter this turns mipmapping off, and sampling stays on the most detailed level
    // allowed.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_PYRAMIDALQUAD = 6,
    D3DTEXF_GAUSSIANQUAD = 7,
};

enum D3DTEXTUREADDRESS : DWORD
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256, // world matrix 0
};
// The index is added to 256, so matrix 0 is D3DTS_WORLD and matrix 3 is 259. Texture matrices are
// counted from D3DTS_TEXTURE0 instead and reach only stage 7.
#define D3DTS_WORLDMATRIX(index) ((D3DTRANSFORMSTATETYPE)((index) + 256))

// Draw calls count primitives, not vertices, and the type decides how many vertices are read. Ten
// triangles take 30 vertices as a list but 12 as a strip or fan; ten lines take 20 as a list and
// 11 as a strip.
enum D3DPRIMITIVETYPE : DWORD
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DLIGHTTYPE : DWORD
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

// flexible vertex format bits
#define D3DFVF_XYZ 0x002u
// Positions are already in screen space with a reciprocal w, so the device skips transform and
// lighting for them.
#define D3DFVF_XYZRHW 0x004u
// Mask first and then compare for equality. Some position codes under this mask contain the bits
// of both XYZ and XYZRHW, so testing a single bit can pick the wrong layout.
#define D3DFVF_POSITION_MASK 0x400Eu
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_PSIZE 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
#define D3DFVF_TEXCOUNT_MASK 0xf00u
// Shifting the masked count down gives the number of coordinate sets. XYZ | DIFFUSE | TEX1 is
// 0x142, which yields 1, and with the default two floats a set the vertex takes 12 + 4 + 8 = 24
// bytes.
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000u
#define D3DFVF_TEX1 0x100u
#define D3DFVF_TEX2 0x200u
#define D3DFVF_TEX3 0x300u
#define D3DFVF_TEX4 0x400u

// Floats in the order red, green, blue, alpha, unlike the packed D3DCOLOR with alpha on top; the
// two can't be copied into one another.
struct D3DCOLORVALUE
{
    float r;
    float g;
    float b;
    float a;
};

struct D3DVECTOR
{
    float x;
    float y;
    float z;
};

struct D3DMATRIX
{
    union
    {
        struct
        {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        // Shares storage with the named members, counted from zero: m[3][0] is _41. Direct3D
        // multiplies row vectors from the left, so a translation lies in _41, _42 and _43.
        float m[4][4];
    };
};

struct D3DRECT
{
    LONG x1;
    LONG y1;
    // The right and bottom edges are exclusive: x1 = 0 and x2 = 640 cover columns 0 to 639.
    LONG x2;
    LONG y2;
};

struct D3DVIEWPORT9
{
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

struct D3DLIGHT9
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // The three factors form the divisor a0 + a1 * d + a2 * d * d for distance d. With 1, 0 and 0
    // a point light keeps full strength up to Range. Directional lights ignore them.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Theta is the full angle of the bright inner cone and Phi that of the outer cone, both in
    // radians. Theta may not exceed Phi, and Falloff shapes the fade between them.
    float Theta;
    float Phi;
};

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS
{
    // A width or height of 0 is allowed in windowed mode and takes the size of the window's client
    // area. Read the real size after the call instead of keeping the requested one.
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    // Must be 0 in windowed mode, where the desktop sets the rate.
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// the members of the device capabilities that the engine reads
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxTextureBlendStages;
    // Can be smaller than MaxTextureBlendStages, since a stage may work without a texture. A
    // multi-texture pass has to fit both limits.
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
};

struct D3DLOCKED_RECT
{
    // Bytes from one row to the next, which can exceed the width times the pixel size. Row y
    // starts y * Pitch bytes after pBits, so copying the image as one block can shear it.
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct RGNDATA;
class IDirect3DDevice9;

class IDirect3DResource9 : public IUnknown
{
public:
    virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
public:
    virtual DWORD GetLevelCount() = 0;
};

// a texture's level surfaces share the texture's reference count, as the platform documents
class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface comes back with a reference added, which the caller releases. As the count is
    // shared, forgetting it keeps the whole texture alive.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9
{
public:
    // Offset and size are in bytes, and 0 for both locks the whole buffer. The pointer is valid
    // only until Unlock.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9
{
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DDevice9 : public IUnknown
{
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0; // writes the real back-buffer size back
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** out) = 0;

    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** out, HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** out, HANDLE* shared) = 0;
    // Copies from video memory to a system-memory surface of the same size and format, the usual
    // way to read back a rendered image. It doesn't scale or convert, and it may wait for drawing
    // to finish.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Setting target 0 also resets the viewport to the whole target, so a smaller viewport has to
    // be set after this call.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;

    // Vertices are read from the caller's memory during the call. Stream source 0 is cleared
    // afterwards, so a later buffered draw must set its stream again.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    // baseVertex is added to the indices as they are read: index 5 with baseVertex 100 fetches
    // vertex 105. minIndex and vertexCount describe the range before that addition, and startIndex
    // counts indices, not bytes.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                         UINT vertexCount, UINT startIndex, UINT primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indices) = 0;
};

class IDirect3D9 : public IUnknown
{
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // Modes are asked for one by one, with index running from 0 up to GetAdapterModeCount for the
    // same format.
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) = 0;
};

IDirect3D9*
Direct3DCreate9(UINT sdkVersion); // null when the version is not D3D_SDK_VERSION or the adapter refuses

namespace platform
{

// Test hooks of the headless backend. The adapter's settings are read at every call. The desktop's size is
// the windows' desktop (platform::SetDesktopSize in platform/win.h), so the display mode and the system
// metrics agree.
struct D3DAdapterSettings
{
    D3DFORMAT desktopFormat = D3DFMT_X8R8G8B8;
    UINT refreshRate = 60;
    // every display mode, in display formats (X8R8G8B8, R5G6B5, X1R5G5B5, A2R10G10B10); the common ones by
    // default. Enumeration ignores alpha, so A8R8G8B8 finds the X8R8G8B8 modes.
    std::vector<D3DDISPLAYMODE> modes;
    bool hardwareTnL = true;
    bool sphereMapTexGen = true;
    DWORD maxTextureSize = 4096;
    DWORD maxSimultaneousTextures = 8;
    DWORD maxTextureBlendStages = 8;
    bool createFails = false; // Direct3DCreate9 gives null
    // consulted by CreateDevice after its own checks: a failure code refuses the device
    std::function<HRESULT(const D3DPRESENT_PARAMETERS& parameters, DWORD behaviour)> deviceFilter;

    D3DAdapterSettings();
};

// Returns a copy, so a test reads it, changes the copy and hands it to SetD3DAdapterSettings;
// editing the copy alone changes nothing.
D3DAdapterSettings GetD3DAdapterSettings();
void SetD3DAdapterSettings(const D3DAdapterSettings& settings);
void ResetD3DAdapterSettings(); // back to the plausible default desktop

// every CreateDevice call since the last clear, whatever its result
struct D3DCreateDeviceCall
{
    DWORD behaviour;
    D3DPRESENT_PARAMETERS parameters; // as passed in
    HWND focusWindow;
    HRESULT result;
};
std::vector<D3DCreateDeviceCall> GetD3DCreateDeviceCalls();
void ClearD3DCreateDeviceCalls();

// what a headless device was asked to do, in order
enum class D3DCallKind
{
    RenderState,       // id = state, value
    SamplerState,      // stage = sampler, id = type, value
    TextureStageState, // stage, id = type, value
    Texture,           // stage, texture
    Transform,         // id = transform state, matrix
    Viewport,          // viewport
    Material,          // material
    Light,             // stage = index, light
    LightEnable,       // stage = index, value = enable
    ScissorRect,       // rect
    FVF,               // value = code
    StreamSource,      // vertexBuffer, value = offset, stride
    Indices,           // indexBuffer
    Clear,             // value = flags, colour, z, stencil, rect count in primitiveCount
    BeginScene,
    EndScene,
    Present,
    RenderTarget,        // stage = index, surface
    StretchRect,         // surface = source, destination, filter in value
    GetRenderTargetData, // surface = render target, destination
    Draw,                // primitive, counts, fvf, stride, textures bound, vertex and index bytes
    Reset,
};

struct D3DCall
{
    // The one member without an initialiser, so it must be filled in. It also decides which of the
    // others mean something: value, for example, is a state's value, a vertex format, a byte
    // offset or a filter.
    D3DCallKind kind;
    DWORD id = 0;
    DWORD stage = 0;
    DWORD value = 0;
    D3DCOLOR colour = 0;
    float z = 0.0f;
    DWORD stencil = 0;
    RECT rect = {};
    D3DMATRIX matrix = {};
    D3DVIEWPORT9 viewport = {};
    D3DMATERIAL9 material = {};
    D3DLIGHT9 light = {};
    // identities only: the record holds no reference
    IDirect3DBaseTexture9* texture = nullptr;
    // Compare these pointers and don't follow them: the object may be gone by the time the record
    // is read, and a later one may have its address.
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* destination = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    // draws
    bool indexed = false;
    bool userPointers = false; // the UP calls: vertices (and indices) come from the caller's memory
    D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT vertexCount = 0;
    UINT minIndex = 0;
    UINT startIndex = 0;
    INT baseVertex = 0;
    D3DFORMAT indexFormat = D3DFMT_UNKNOWN;
    UINT stride = 0;
    DWORD fvf = 0;
    // Indexed by stage, so a draw can be checked against its bindings without replaying the
    // SetTexture calls before it.
    IDirect3DBaseTexture9* textures[8] = {};
    std::vector<BYTE> vertices; // copied from the caller (UP calls) or the bound stream
    std::vector<BYTE> indices;
};

// the most recent calls (up to 65536, and 64 MiB of vertex and index copies), oldest first
std::vector<D3DCall> GetD3DRecord(IDirect3DDevice9* device);
void ClearD3DRecord(IDirect3DDevice9* device);

// the device's current state, as the calls left it
DWORD GetD3DRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state);
// Floats come back as the bits that were set, so compare with the same bit pattern and not with a
// number.
DWORD GetD3DTextureStageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type);
DWORD GetD3DSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type);
IDirect3DBaseTexture9* GetD3DTexture(IDirect3DDevice9* device, DWORD stage); // no reference added
DWORD GetD3DBehaviour(IDirect3DDevice9* device);                             // the creation flags
D3DPRESENT_PARAMETERS GetD3DPresentParameters(IDirect3DDevice9* device);
UINT GetD3DPresentCount(IDirect3DDevice9* device);
UINT GetD3DLiveResourceCount(IDirect3DDevice9* device,
                             D3DPOOL pool); // textures and buffers not yet destroyed

// device loss on demand: lost (TestCooperativeLevel gives D3DERR_DEVICELOST), then resettable
// (D3DERR_DEVICENOTRESET); Reset succeeds only while no default-pool resource or back-buffer reference is
// held
void LoseD3DDevice(IDirect3DDevice9* device);
// The second step of a simulated loss: lose the device, check that the caller waits, then call
// this and check that it releases its default-pool resources and resets.
void MakeD3DDeviceResettable(IDirect3DDevice9* device);
void FailNextD3DReset(IDirect3DDevice9* device, HRESULT result); // the next Reset gives this result

// the reference count of any interface, without changing it
ULONG GetD3DReferenceCount(IUnknown* object);

} // namespace platform
