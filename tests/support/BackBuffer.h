// The back buffer of a device as a test reads it: copied into a system-memory surface, then locked. Only for
// back buffers of four-byte texels (the A8R8G8B8 and X8R8G8B8 formats the engine asks for).
#pragma once

#include "platform/d3d.h"

#include <cstring>
#include <vector>

// the texels row by row, top row first; empty when the copy fails
inline std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice9* device, UINT& width, UINT& height)
{
    std::vector<D3DCOLOR> texels;
    IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return texels;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    width = desc.Width;
    height = desc.Height;
    IDirect3DTexture9* copy = nullptr;
    IDirect3DSurface9* surface = nullptr;
    D3DLOCKED_RECT locked{};
    if (device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                              nullptr) == D3D_OK &&
        copy->GetSurfaceLevel(0, &surface) == D3D_OK &&
        device->GetRenderTargetData(back, surface) == D3D_OK &&
        surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
    {
        texels.resize(size_t(width) * height);
        for (UINT y = 0; y < height; y++)
            std::memcpy(&texels[size_t(y) * width],
                        static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, size_t(width) * 4);
        surface->UnlockRect();
    }
    if (surface) surface->Release();
    if (copy) copy->Release();
    back->Release();
    return texels;
}
