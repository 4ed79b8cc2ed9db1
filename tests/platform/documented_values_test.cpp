// The platform's documented numbers that cross the layer's edge: compared by the engine's window procedure,
// logged by the device-loss handling, kept in the format table and carried by data and scripts. A value
// renumbered by mistake still compiles everywhere, so these are pinned here against the platform's own.
#include "platform/d3d.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/win.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

// One row of a table. Both numbers are widened to a signed 64-bit type, so enumerators, unsigned
// flags such as 0x80000000 and negative limits such as -10000 compare by value, without a
// signed/unsigned mismatch.
struct Documented
{
    const char* name;
    // A negative 32-bit result code sign-extends here: 0x88760868 held in a signed HRESULT would
    // become 0xFFFFFFFF88760868 and miss its literal. That is why error codes are wrapped in
    // uint32_t in the tables, and a new one needs the same wrapping.
    int64_t value;
    int64_t expected;
};

// The # operator takes the argument before macro expansion, so a failure prints WM_CLOSE and not
// 16. The cast puts the whole argument in parentheses, which lets an expression such as WS_SYSMENU
// | WS_MINIMIZEBOX stand as one row.
#define VALUE(name, expected)                                                                                \
    Documented                                                                                               \
    {                                                                                                        \
#name, int64_t(name), int64_t(expected)                                                              \
    }

// The array behind the initializer_list lives until the call ends, which is long enough because
// the rows are read here and not kept.
void ExpectAll(std::initializer_list<Documented> table)
{
    // EXPECT_EQ carries on after a mismatch, so one run lists every wrong row. A failure is
    // reported at the line inside this loop whichever test called it, so the streamed name is what
    // identifies the constant.
    for (const Documented& row : table)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

} // namespace

// Message and command numbers arrive in a window procedure as plain integers, so the compiler
// cannot notice a wrong one. The SC_ values end in a zero hex digit because the system uses the
// low four bits of the WM_SYSCOMMAND parameter itself.
TEST(DocumentedValues, WindowMessagesCommandsAndStyles)
{
    // The combined style row also shows that the two bits do not overlap: 0x00080000 | 0x00020000
    // gives 0x000A0000. Several right answers are 0 (SW_HIDE, SM_CXSCREEN, MB_OK), so zero is not
    // a sign of a missing definition.
    ExpectAll({
        VALUE(WM_CREATE, 0x0001),
        VALUE(WM_DESTROY, 0x0002),
        VALUE(WM_ACTIVATE, 0x0006),
        VALUE(WM_CLOSE, 0x0010),
        VALUE(WM_QUIT, 0x0012),
        VALUE(WM_QUERYOPEN, 0x0013),
        VALUE(WM_COPYDATA, 0x004A),
        VALUE(WM_KEYDOWN, 0x0100),
        VALUE(WM_CHAR, 0x0102),
        VALUE(WM_SYSCOMMAND, 0x0112),
        VALUE(WM_MOUSEMOVE, 0x0200),
        VALUE(WM_LBUTTONDOWN, 0x0201),
        VALUE(WM_LBUTTONUP, 0x0202),
        VALUE(WM_RBUTTONDOWN, 0x0204),
        VALUE(WM_RBUTTONUP, 0x0205),
        VALUE(WM_MBUTTONDOWN, 0x0207),
        VALUE(WM_MBUTTONUP, 0x0208),
        VALUE(WM_MOUSEWHEEL, 0x020A),
        VALUE(WM_MOUSELEAVE, 0x02A3),
        VALUE(SC_MINIMIZE, 0xF020),
        VALUE(SC_MAXIMIZE, 0xF030),
        VALUE(SC_CLOSE, 0xF060),
        VALUE(SC_RESTORE, 0xF120),
        VALUE(SC_SCREENSAVE, 0xF140),
        VALUE(SC_MONITORPOWER, 0xF170),
        VALUE(SW_HIDE, 0),
        VALUE(SW_SHOWNORMAL, 1),
        VALUE(SW_SHOW, 5),
        VALUE(SW_MINIMIZE, 6),
        VALUE(SW_RESTORE, 9),
        VALUE(WS_POPUP, 0x80000000u),
        VALUE(WS_CAPTION, 0x00C00000u),
        VALUE(WS_SYSMENU, 0x00080000u),
        VALUE(WS_MINIMIZEBOX, 0x00020000u),
        VALUE(WS_SYSMENU | WS_MINIMIZEBOX, 0x000A0000u),
        VALUE(CS_OWNDC, 0x0020),
        VALUE(TME_LEAVE, 0x00000002u),
        VALUE(SM_CXSCREEN, 0),
        VALUE(SM_CYCAPTION, 4),
        VALUE(SM_CXFULLSCREEN, 16),
        VALUE(SM_CYFULLSCREEN, 17),
        VALUE(SM_CXSIZEFRAME, 32),
        VALUE(SM_CYSIZEFRAME, 33),
        VALUE(BLACK_BRUSH, 4),
        VALUE(MB_OK, 0),
        VALUE(IDOK, 1),
    });
}

// The D3DERR_ codes are failure HRESULTs: the top bit, facility 0x876 and a decimal code in the
// low half, so 0x88760868 is code 2152 (0x868) and the next one, 2153, is 0x88760869.
TEST(DocumentedValues, Direct3DResultsFormatsAndStates)
{
    // Neighbouring names do not always have neighbouring numbers: D3DRS_WRAP0 is 128 but
    // D3DRS_WRAP8 is 198, not 136, so adding an index to WRAP0 works up to 7. Flags are meant to
    // be combined: XYZ | NORMAL | TEX1 is 0x112, and D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12. The
    // TCI values sit above the low 16 bits, which leaves those free for a coordinate set index.
    ExpectAll({
        VALUE(uint32_t(D3DERR_DEVICELOST), 0x88760868u),
        VALUE(uint32_t(D3DERR_DEVICENOTRESET), 0x88760869u),
        VALUE(uint32_t(D3DERR_OUTOFVIDEOMEMORY), 0x8876017Cu),
        VALUE(uint32_t(D3DERR_DRIVERINTERNALERROR), 0x88760827u),
        VALUE(uint32_t(D3DERR_INVALIDCALL), 0x8876086Cu),
        VALUE(uint32_t(D3DERR_NOTAVAILABLE), 0x8876086Au),
        VALUE(D3D_SDK_VERSION, 32),
        VALUE(D3DFMT_A8R8G8B8, 21),
        VALUE(D3DFMT_X8R8G8B8, 22),
        VALUE(D3DFMT_R5G6B5, 23),
        VALUE(D3DFMT_A8, 28),
        VALUE(D3DFMT_D24X8, 77),
        VALUE(D3DFMT_D16, 80),
        VALUE(D3DFMT_INDEX16, 101),
        VALUE(D3DFMT_INDEX32, 102),
        VALUE(D3DCREATE_MULTITHREADED, 0x04),
        VALUE(D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0x20),
        VALUE(D3DCREATE_HARDWARE_VERTEXPROCESSING, 0x40),
        VALUE(D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x00010000u),
        VALUE(D3DVTXPCAPS_TEXGEN_SPHEREMAP, 0x00000100u),
        VALUE(D3DPRESENT_INTERVAL_IMMEDIATE, 0x80000000u),
        VALUE(D3DUSAGE_RENDERTARGET, 0x001),
        VALUE(D3DUSAGE_DYNAMIC, 0x200),
        VALUE(D3DUSAGE_AUTOGENMIPMAP, 0x400),
        // render states
        VALUE(D3DRS_ZENABLE, 7),
        VALUE(D3DRS_FILLMODE, 8),
        VALUE(D3DRS_ZWRITEENABLE, 14),
        VALUE(D3DRS_ALPHATESTENABLE, 15),
        VALUE(D3DRS_SRCBLEND, 19),
        VALUE(D3DRS_DESTBLEND, 20),
        VALUE(D3DRS_CULLMODE, 22),
        VALUE(D3DRS_ZFUNC, 23),
        VALUE(D3DRS_ALPHAREF, 24),
        VALUE(D3DRS_ALPHAFUNC, 25),
        VALUE(D3DRS_ALPHABLENDENABLE, 27),
        VALUE(D3DRS_FOGENABLE, 28),
        VALUE(D3DRS_SPECULARENABLE, 29),
        VALUE(D3DRS_FOGCOLOR, 34),
        VALUE(D3DRS_FOGTABLEMODE, 35),
        VALUE(D3DRS_FOGSTART, 36),
        VALUE(D3DRS_FOGEND, 37),
        VALUE(D3DRS_FOGDENSITY, 38),
        VALUE(D3DRS_TEXTUREFACTOR, 60),
        VALUE(D3DRS_WRAP0, 128),
        VALUE(D3DRS_LIGHTING, 137),
        VALUE(D3DRS_AMBIENT, 139),
        VALUE(D3DRS_FOGVERTEXMODE, 140),
        VALUE(D3DRS_COLORVERTEX, 141),
        VALUE(D3DRS_NORMALIZENORMALS, 143),
        VALUE(D3DRS_DIFFUSEMATERIALSOURCE, 145),
        VALUE(D3DRS_SPECULARMATERIALSOURCE, 146),
        VALUE(D3DRS_AMBIENTMATERIALSOURCE, 147),
        VALUE(D3DRS_EMISSIVEMATERIALSOURCE, 148),
        VALUE(D3DRS_SCISSORTESTENABLE, 174),
        VALUE(D3DRS_BLENDOP, 171),
        VALUE(D3DRS_WRAP8, 198),
        VALUE(D3DRS_BLENDOPALPHA, 209),
        // texture stages and samplers
        VALUE(D3DTSS_COLOROP, 1),
        VALUE(D3DTSS_COLORARG1, 2),
        VALUE(D3DTSS_COLORARG2, 3),
        VALUE(D3DTSS_ALPHAOP, 4),
        VALUE(D3DTSS_ALPHAARG1, 5),
        VALUE(D3DTSS_ALPHAARG2, 6),
        VALUE(D3DTSS_TEXCOORDINDEX, 11),
        VALUE(D3DTSS_TEXTURETRANSFORMFLAGS, 24),
        VALUE(D3DTSS_COLORARG0, 26),
        VALUE(D3DTSS_RESULTARG, 28),
        VALUE(D3DTSS_CONSTANT, 32),
        VALUE(D3DTSS_TCI_CAMERASPACENORMAL, 0x00010000u),
        VALUE(D3DTSS_TCI_SPHEREMAP, 0x00040000u),
        VALUE(D3DSAMP_ADDRESSU, 1),
        VALUE(D3DSAMP_ADDRESSV, 2),
        VALUE(D3DSAMP_MAGFILTER, 5),
        VALUE(D3DSAMP_MINFILTER, 6),
        VALUE(D3DSAMP_MIPFILTER, 7),
        // their values
        VALUE(D3DTOP_DISABLE, 1),
        VALUE(D3DTOP_SELECTARG1, 2),
        VALUE(D3DTOP_MODULATE, 4),
        VALUE(D3DTOP_ADD, 7),
        VALUE(D3DTOP_BLENDTEXTUREALPHA, 13),
        VALUE(D3DTOP_DOTPRODUCT3, 24),
        VALUE(D3DTOP_LERP, 26),
        VALUE(D3DTA_DIFFUSE, 0),
        VALUE(D3DTA_CURRENT, 1),
        VALUE(D3DTA_TEXTURE, 2),
        VALUE(D3DTA_TFACTOR, 3),
        VALUE(D3DTA_COMPLEMENT, 0x10),
        VALUE(D3DTA_ALPHAREPLICATE, 0x20),
        VALUE(D3DBLEND_ZERO, 1),
        VALUE(D3DBLEND_ONE, 2),
        VALUE(D3DBLEND_SRCALPHA, 5),
        VALUE(D3DBLEND_INVSRCALPHA, 6),
        VALUE(D3DBLEND_DESTCOLOR, 9),
        VALUE(D3DCMP_LESSEQUAL, 4),
        VALUE(D3DCMP_GREATER, 5),
        VALUE(D3DCMP_ALWAYS, 8),
        VALUE(D3DCULL_NONE, 1),
        VALUE(D3DCULL_CCW, 3),
        VALUE(D3DFILL_WIREFRAME, 2),
        VALUE(D3DFILL_SOLID, 3),
        VALUE(D3DFOG_LINEAR, 3),
        VALUE(D3DMCS_MATERIAL, 0),
        VALUE(D3DMCS_COLOR1, 1),
        VALUE(D3DTEXF_POINT, 1),
        VALUE(D3DTEXF_LINEAR, 2),
        VALUE(D3DTADDRESS_WRAP, 1),
        VALUE(D3DTADDRESS_CLAMP, 3),
        VALUE(D3DTTFF_COUNT2, 2),
        VALUE(D3DTS_VIEW, 2),
        VALUE(D3DTS_PROJECTION, 3),
        VALUE(D3DTS_TEXTURE0, 16),
        VALUE(D3DTS_WORLD, 256),
        VALUE(D3DFVF_XYZ, 0x002),
        VALUE(D3DFVF_NORMAL, 0x010),
        VALUE(D3DFVF_DIFFUSE, 0x040),
        VALUE(D3DFVF_TEX1, 0x100),
    });
}

// Scan codes follow the position of a key and not its letter: Q to P run from 0x10 to 0x19 and A
// starts again at 0x1E, so a letter cannot be computed from DIK_A. The digits start at DIK_1, with
// DIK_0 last at 0x0B. For the letter rows just the end keys are pinned.
TEST(DocumentedValues, KeyboardScanCodes)
{
    // Extended keys are the basic code plus 0x80: DIK_RCONTROL is 0x1D + 0x80 = 0x9D, and DIK_HOME
    // is DIK_NUMPAD7 + 0x80 = 0xC7. DIK_RSHIFT, 0x36, has its own basic code. The DIERR_ rows are
    // Win32 error numbers wrapped as HRESULTs, so 0x80070005 carries error 5, access denied.
    ExpectAll({
        VALUE(DIK_ESCAPE, 0x01),
        VALUE(DIK_1, 0x02),
        VALUE(DIK_0, 0x0B),
        VALUE(DIK_BACK, 0x0E),
        VALUE(DIK_TAB, 0x0F),
        VALUE(DIK_Q, 0x10),
        VALUE(DIK_P, 0x19),
        VALUE(DIK_RETURN, 0x1C),
        VALUE(DIK_LCONTROL, 0x1D),
        VALUE(DIK_A, 0x1E),
        VALUE(DIK_L, 0x26),
        VALUE(DIK_GRAVE, 0x29),
        VALUE(DIK_LSHIFT, 0x2A),
        VALUE(DIK_Z, 0x2C),
        VALUE(DIK_M, 0x32),
        VALUE(DIK_SLASH, 0x35),
        VALUE(DIK_RSHIFT, 0x36),
        VALUE(DIK_LMENU, 0x38),
        VALUE(DIK_SPACE, 0x39),
        VALUE(DIK_F1, 0x3B),
        VALUE(DIK_F10, 0x44),
        VALUE(DIK_NUMPAD7, 0x47),
        VALUE(DIK_NUMPAD0, 0x52),
        VALUE(DIK_F11, 0x57),
        VALUE(DIK_F12, 0x58),
        VALUE(DIK_NUMPADENTER, 0x9C),
        VALUE(DIK_RCONTROL, 0x9D),
        VALUE(DIK_RMENU, 0xB8),
        VALUE(DIK_HOME, 0xC7),
        VALUE(DIK_UP, 0xC8),
        VALUE(DIK_PRIOR, 0xC9),
        VALUE(DIK_LEFT, 0xCB),
        VALUE(DIK_RIGHT, 0xCD),
        VALUE(DIK_END, 0xCF),
        VALUE(DIK_DOWN, 0xD0),
        VALUE(DIK_NEXT, 0xD1),
        VALUE(DIK_INSERT, 0xD2),
        VALUE(DIK_DELETE, 0xD3),
        VALUE(uint32_t(DIERR_INPUTLOST), 0x8007001Eu),
        VALUE(uint32_t(DIERR_NOTACQUIRED), 0x8007000Cu),
        VALUE(uint32_t(DIERR_OTHERAPPHASPRIO), 0x80070005u),
        VALUE(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 0x6),
    });
}

// Volume is an attenuation in hundredths of a decibel: 0 is full volume and -10000 is 100 dB down,
// so a louder sound is never a positive number. Pan uses the same unit on both sides of 0.
TEST(DocumentedValues, SoundRangesAndResults)
{
    // The three control flags are separate bits that add up to 0xE0. Most DSERR_ codes here use
    // facility 0x878, but DSERR_INVALIDPARAM is the general invalid-argument result, 0x80070057,
    // so a test on the facility alone would miss it.
    ExpectAll({
        VALUE(DSBVOLUME_MIN, -10000),
        VALUE(DSBVOLUME_MAX, 0),
        VALUE(DSBPAN_LEFT, -10000),
        VALUE(DSBPAN_RIGHT, 10000),
        VALUE(DSBFREQUENCY_MIN, 100),
        VALUE(DSBFREQUENCY_MAX, 200000),
        VALUE(DSSCL_PRIORITY, 2),
        VALUE(DSBCAPS_CTRLFREQUENCY, 0x20),
        VALUE(DSBCAPS_CTRLPAN, 0x40),
        VALUE(DSBCAPS_CTRLVOLUME, 0x80),
        VALUE(DSBPLAY_LOOPING, 1),
        VALUE(DSBSTATUS_PLAYING, 1),
        VALUE(WAVE_FORMAT_PCM, 1),
        VALUE(uint32_t(DSERR_NODRIVER), 0x88780078u),
        VALUE(uint32_t(DSERR_BUFFERLOST), 0x88780096u),
        VALUE(uint32_t(DSERR_CONTROLUNAVAIL), 0x8878001Eu),
        VALUE(uint32_t(DSERR_INVALIDPARAM), 0x80070057u),
        VALUE(uint32_t(DSERR_ALREADYINITIALIZED), 0x88780082u),
    });
}
