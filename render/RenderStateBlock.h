// The device states a material carries and the renderer caches: the block of render and sampler states, and
// the settings of one texture stage. Plain values in the device's own numbers; applying them is the
// renderer's.
#pragma once

#include "base/cMatrix4.h"

#include <cstdint>

struct RenderStateBlock
{
    uint32_t lighting;         // D3DRS_LIGHTING
    uint32_t zEnable;          // D3DRS_ZENABLE
    uint32_t zWriteEnable;     // D3DRS_ZWRITEENABLE
    uint32_t alphaBlendEnable; // D3DRS_ALPHABLENDENABLE; also chooses the drawing pass
    uint32_t srcBlend;         // D3DRS_SRCBLEND
    uint32_t destBlend;        // D3DRS_DESTBLEND
    uint32_t alphaFunc;        // D3DRS_ALPHAFUNC
    uint32_t alphaRef;         // D3DRS_ALPHAREF
    uint32_t alphaTestEnable;  // D3DRS_ALPHATESTENABLE
    uint32_t magFilter;        // D3DSAMP_MAGFILTER of samplers 0 and 1
    uint32_t minFilter;        // D3DSAMP_MINFILTER of samplers 0 and 1
    uint32_t mipFilter;        // D3DSAMP_MIPFILTER of samplers 0 and 1
    uint32_t textureFactor;    // D3DRS_TEXTUREFACTOR
    uint32_t addressU;         // D3DSAMP_ADDRESSU of sampler 0
    uint32_t addressV;         // D3DSAMP_ADDRESSV of sampler 0
};

struct TextureStage
{
    uint32_t colorOp;               // D3DTSS_COLOROP
    uint32_t colorArg1;             // D3DTSS_COLORARG1
    uint32_t colorArg2;             // D3DTSS_COLORARG2
    uint32_t alphaOp;               // D3DTSS_ALPHAOP
    uint32_t alphaArg1;             // D3DTSS_ALPHAARG1
    uint32_t alphaArg2;             // D3DTSS_ALPHAARG2
    uint32_t texCoordIndex;         // D3DTSS_TEXCOORDINDEX
    uint32_t textureTransformFlags; // D3DTSS_TEXTURETRANSFORMFLAGS
    cMatrix4 textureMatrix;         // the transform D3DTS_TEXTURE0 + stage
};
